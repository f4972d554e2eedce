// The settings window on an installed machine (database, registry, settings files), with real
// widgets on the offscreen platform. Each test runs in its own process, so the process-wide
// services open this test's machine.
#include "app/dialogs/configdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/kit/kitmessagebox.h"
#include "app/services/dbkey.h"
#include "app/services/multilangbo.h"
#include "app/services/settingsstore.h"
#include "app/services/storedpassword.h"
#include "app/util/systemhelper.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "tests/service/service_fixture.h"
#include "tests/support/qt_log.h"
#include "tests/support/qt_modal.h"
#include "tests/support/wait.h"

namespace {

// The settings-page test deletes the autorun entry under this key and autorunStored reads it back,
// so both must use the same path.
const char* const kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

using testsupport::child;
// Finds the label by object name among the dialog's children. It serves labels alone; edits,
// buttons and the text browser are looked up through child with their own type.
QString text(QWidget* d, const char* name) { return child<QLabel>(d, name)->text(); }

// A page is hidden by moving it to negative coordinates, so its position is tested and not
// isVisible(). That also works in tests that never show the dialog, where isVisible() is false for
// every page.
bool offScreen(QWidget* page) { return page->x() < 0 && page->y() < 0; }

using testsupport::readFile;

// Each test drives a real ConfigDialog by the object names of its widgets, then checks the effect
// where it is kept: the user row, Velorin.ini or the registry. m_ is declared before log_, so the
// machine exists before SetUp runs and outlives the message capture.
class ConfigDialogTest : public ::testing::Test {
 protected:
  // The seeded passwords differ from the account passwords the tests type ("stored-alice" against
  // "alice-pw"), so a row that was left alone can be told from one that was written.
  void SetUp() override {
    log_.emplace();
    EXPECT_TRUE(m_.db->updatePassword(m_.aliceSid, "stored-alice"));
    EXPECT_TRUE(m_.db->updatePassword(m_.bobSid, "stored-bob"));
  }
  void TearDown() override { log_.reset(); }

  // The stored password of a user row, read straight from the enciphered file.
  std::string storedPsw(const std::string& sid) { return m_.storedPassword(sid); }

  // A fresh reading of Velorin.ini.
  QVariant ini(const char* key) {
    // A new QSettings on the machine's own file is used instead of SettingsStore, so the check
    // does not lean on the code under test. An absent key gives an invalid QVariant, which reads
    // as false or as an empty string.
    QSettings s(QString::fromStdString(m_.folder) + "/Velorin.ini", QSettings::IniFormat);
    return s.value(QLatin1String(key));
  }

  // Two conditions must hold: the value exists, and it equals the command SystemHelper would write
  // now. A missing entry and one with another command both give false.
  bool autorunStored() {
    std::string value;
    return platform::RegistryHive::user("alice").readString(kRunKey, "Tessaly_RV", &value) &&
           QString::fromStdString(value) == SystemHelper::autoRunData();
  }

  // Replaces whatever the edits held and clicks the button. The click is handled before this
  // returns, so callers read the tip and the stored row straight afterwards. It checks nothing
  // itself.
  void trySetPassword(ConfigDialog& d, const QString& psw, const QString& confirm) {
    child<QLineEdit>(&d, "editPsw")->setText(psw);
    child<QLineEdit>(&d, "editPsw_2")->setText(confirm);
    QTest::mouseClick(child<QPushButton>(&d, "modifyPswBtn"), Qt::LeftButton);
  }

  // No message and no file of the machine's logs holds the text.
  void expectNowhereLogged(const std::string& secret) {
    // Call this after the action under test: it sees the messages captured up to now and the log
    // files that exist now. If the log folder is absent the file loop has nothing to do and only
    // the captured messages are checked.
    for (const QString& msg : testsupport::LogCapture::lines())
      EXPECT_FALSE(msg.contains(QString::fromStdString(secret))) << msg.toStdString();
    QDir logs(QString::fromStdString(platform::machineDir()) + "/log");
    for (const QString& f : logs.entryList(QDir::Files))
      EXPECT_EQ(readFile((logs.filePath(f)).toStdString()).find(secret), std::string::npos) << f.toStdString();
  }

  testsupport::InstalledMachine m_{testsupport::Install().users()};
  // Every message of the program, to look for passwords in.
  std::optional<testsupport::LogCapture> log_;
};

TEST_F(ConfigDialogTest, OpensOnTheAccountPageWithTheFormTexts) {
  ConfigDialog d;
  EXPECT_EQ(d.windowTitle(), QString("Dialog"));
  EXPECT_EQ(d.objectName(), QString("KitWidget"));
  EXPECT_EQ(d.size(), QSize(750, 600));
  EXPECT_TRUE(d.windowFlags() & Qt::Tool);
  EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(child<QPushButton>(&d, "btnAccount")->isChecked());
  QWidget* account = child<QWidget>(&d, "frameAccount");
  // In integers (750 - 540 + 133) / 2 is 343 / 2 = 171. The pages that are 541 wide give 342 / 2 =
  // 171 as well, so they all start at the same x.
  EXPECT_EQ(account->pos(), QPoint((750 - 540 + 133) / 2, 77));
  for (const char* other : {"frameAbout", "frameCfg", "frameHelp", "frameUpgrade", "frameUpgrade2"})
    EXPECT_TRUE(offScreen(child<QWidget>(&d, other))) << other;
  EXPECT_EQ(text(&d, "labelAccount"), QString("alice"));
  EXPECT_EQ(text(&d, "labelVersion"), QString("20190101"));
  EXPECT_EQ(text(&d, "labelReleaseDate"), QString("2019-01-01"));
  EXPECT_EQ(text(&d, "modifyPswTips"), QString());
  EXPECT_EQ(child<QLineEdit>(&d, "editPsw")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(child<QLineEdit>(&d, "editPsw")->placeholderText(), QString("请输入电脑登录密码"));
  EXPECT_EQ(child<QLineEdit>(&d, "editPsw_2")->placeholderText(), QString("确认电脑登录密码"));
  EXPECT_EQ(child<QPushButton>(&d, "btnAccount")->text(), QString("账号信息"));
  EXPECT_EQ(child<QPushButton>(&d, "btnUpgrade")->text(), QString("版本升级"));
  // QPixmap does not report a missing resource or an undecodable image by failing; it just stays
  // null, so this has to be asked for explicitly.
  for (const char* png : {":/kovaImages/otherCfgBg.fw.png", ":/kovaImages/logo2.png"})
    EXPECT_FALSE(QPixmap(png).isNull()) << png;
}

TEST_F(ConfigDialogTest, EachNavigationButtonShowsItsPageAndChecksOnlyItself) {
  ConfigDialog d;
  d.show();
  // btnAccount comes last because its page is the one the dialog opens on. Clicked first, it could
  // pass without moving anything; clicked last, the page has to come back from off screen.
  const std::vector<std::pair<const char*, const char*>> pages = {{"btnCfg", "frameCfg"},
                                                                  {"btnAbout", "frameAbout"},
                                                                  {"btnHelp", "frameHelp"},
                                                                  {"btnUpgrade", "frameUpgrade"},
                                                                  {"btnAccount", "frameAccount"}};
  // frameUpgrade2 is listed here but not in pages: none of these buttons leads to it, so it has to
  // stay off screen after every click.
  const char* all[] = {"frameAbout", "frameAccount", "frameCfg", "frameHelp", "frameUpgrade", "frameUpgrade2"};
  for (const auto& p : pages) {
    QTest::mouseClick(child<QPushButton>(&d, p.first), Qt::LeftButton);
    QWidget* shown = child<QWidget>(&d, p.second);
    EXPECT_EQ(shown->pos(), QPoint((d.width() - shown->width() + 133) / 2, 77)) << p.first;
    // These names come from a different array than p.second, so they are compared by content
    // through QLatin1String and not by pointer.
    for (const char* f : all)
      if (QLatin1String(f) != QLatin1String(p.second))
        EXPECT_TRUE(offScreen(child<QWidget>(&d, f))) << p.first << " " << f;
    // Comparing pointers is enough here, because both loops walk the same vector: equal pointers
    // mean the same entry. One button must be checked and the other four not.
    for (const auto& q : pages)
      EXPECT_EQ(child<QPushButton>(&d, q.first)->isChecked(), q.first == p.first) << p.first << " " << q.first;
  }
  // The version page behind the button always shows the fixed texts.
  EXPECT_EQ(text(&d, "label_8"), QString("当前已经是最新版本！"));
  EXPECT_EQ(text(&d, "label_9"), QString("版本号：20190101"));
  EXPECT_EQ(text(&d, "label_10"), QString("更新时间：2019-01-01"));
}

TEST_F(ConfigDialogTest, PasswordsThatFailTheChecksAreRefusedAndNothingIsStored) {
  struct Case {
    const char* psw;
    const char* confirm;
    const char* tip;
  };
  // The rows follow the order of the checks: an empty new password is reported first, even when
  // both fields are empty, then an empty confirmation, then a mismatch, and last the account's
  // refusal. The comparison is exact, so a change of case or a trailing space counts as a
  // mismatch.
  const Case cases[] = {
      {"", "", "请输入新密码"},
      {"", "alice-pw", "请输入新密码"},
      {"alice-pw", "", "请输入确认密码"},
      {"alice-pw", "ALICE-PW", "两次密码不一致，请重新输入"},
      {"alice-pw", "alice-pw ", "两次密码不一致，请重新输入"},
      {"wrong-pw", "wrong-pw", "修改密码失败"},  // not the account's password
      {"bob-pw", "bob-pw", "修改密码失败"},      // another account's password
  };
  ConfigDialog d;
  d.show();
  // One dialog takes all the cases in turn, so each tip also has to replace the one before it. The
  // rows are checked after each case, so a wrong write shows up at the case that caused it.
  for (const Case& c : cases) {
    trySetPassword(d, QString::fromUtf8(c.psw), QString::fromUtf8(c.confirm));
    EXPECT_EQ(text(&d, "modifyPswTips"), QString::fromUtf8(c.tip)) << c.psw << "/" << c.confirm;
    EXPECT_EQ(child<QLineEdit>(&d, "editPsw")->text(), QString::fromUtf8(c.psw)) << "the edits keep their contents";
    EXPECT_EQ(child<QLineEdit>(&d, "editPsw_2")->text(), QString::fromUtf8(c.confirm));
    EXPECT_EQ(storedPsw(m_.aliceSid), "stored-alice") << c.psw;
    // Bob's row is checked too, because the last case types his real password: it must neither be
    // accepted for alice nor end up in his own row.
    EXPECT_EQ(storedPsw(m_.bobSid), "stored-bob") << c.psw;
  }
  expectNowhereLogged("wrong-pw");
}

TEST_F(ConfigDialogTest, TheAccountsPasswordIsStoredForTheCurrentUsersRowOnly) {
  ConfigDialog d;
  d.show();
  trySetPassword(d, "alice-pw", "alice-pw");
  EXPECT_EQ(text(&d, "modifyPswTips"), QString("修改密码成功！"));
  // The seeded "stored-alice" is gone, which shows that the row was really written, while bob's
  // row still holds its seed.
  EXPECT_EQ(storedPsw(m_.aliceSid), "alice-pw");
  EXPECT_EQ(storedPsw(m_.bobSid), "stored-bob");
  EXPECT_EQ(child<QLineEdit>(&d, "editPsw")->text(), QString("alice-pw"));
  expectNowhereLogged("alice-pw");
}

TEST_F(ConfigDialogTest, AChinesePasswordOrOneBeyondTheCodePageIsCheckedAsTypedAndStoredAsUtf8) {
  // "ä" and "✓" have no place in code page 936: the account still knows the password.
  for (const char* pw : {"密码-9", "ä汉字✓"}) {
    // The account itself gets the password first, since the dialog accepts only what the account
    // accepts. Without this step the attempt would end in the failure tip, so the test stops here
    // if it fails.
    ASSERT_TRUE(platform::setAccountPassword("alice", pw));
    ConfigDialog d;
    trySetPassword(d, QString::fromUtf8(pw), QString::fromUtf8(pw));
    EXPECT_EQ(text(&d, "modifyPswTips"), QString("修改密码成功！")) << pw;
    // Compared byte by byte with the UTF-8 literal: "密码-9" is 3 + 3 + 1 + 1 = 8 bytes in the row.
    EXPECT_EQ(storedPsw(m_.aliceSid), pw);
  }
}

TEST_F(ConfigDialogTest, AChineseAccountNameIsShownAndItsPasswordStoredAsUtf8) {
  std::string error;
  ASSERT_TRUE(platform::addAccount("张三", "密码-9", false, {}, 0, &error)) << error;
  const std::string sid = platform::accountSidString("张三");
  // Creating the account does not give it a row in the program's database, so one is inserted
  // here. Its account field is "zhang" on purpose: the label must show the name of the current
  // user, 张三, while the row is found by its sid.
  NewUserRecord row;
  row.sid = sid;
  row.account = "zhang";
  ASSERT_TRUE(m_.db->insertUser(row));
  ::setenv("TESSALY_USER", "张三", 1);
  ConfigDialog d;
  EXPECT_EQ(text(&d, "labelAccount"), QString::fromUtf8("张三"));
  trySetPassword(d, QString::fromUtf8("密码-9"), QString::fromUtf8("密码-9"));
  EXPECT_EQ(text(&d, "modifyPswTips"), QString("修改密码成功！"));
  EXPECT_EQ(storedPsw(sid), "密码-9");
}

TEST_F(ConfigDialogTest, ACurrentUserWithoutARowIsRefused) {
  std::string error;
  ASSERT_TRUE(platform::addAccount("carol", "carol-pw", false, {}, 0, &error)) << error;
  ::setenv("TESSALY_USER", "carol", 1);
  ConfigDialog d;
  EXPECT_EQ(text(&d, "labelAccount"), QString("carol"));
  // The password is the right one for carol's account, so the missing row is the only reason left
  // for the refusal. The dialog does not create a row, unlike the login window, which does so for
  // a new user.
  trySetPassword(d, "carol-pw", "carol-pw");
  EXPECT_EQ(text(&d, "modifyPswTips"), QString("修改密码失败"));
  EXPECT_EQ(storedPsw(platform::accountSidString("carol")), "<no row>");
  EXPECT_EQ(storedPsw(m_.aliceSid), "stored-alice");
  EXPECT_EQ(storedPsw(m_.bobSid), "stored-bob");
}

TEST_F(ConfigDialogTest, TheSettingsPageShowsAndSwitchesAutorunAndTheReminder) {
  // Autorun on and the reminder off: with opposite states, a page that mixed up the two boxes or
  // ignored the stored values would fail the first two checks.
  SettingsStore::instance()->setCheckUpgrade(false);
  ASSERT_TRUE(SystemHelper::instance()->setAutoRun());
  ConfigDialog d;
  d.show();
  QTest::mouseClick(child<QPushButton>(&d, "btnCfg"), Qt::LeftButton);
  QCheckBox* autoRun = child<QCheckBox>(&d, "autoRunCheckBox");
  QCheckBox* reminder = child<QCheckBox>(&d, "checkUpgradeCheckBox");
  EXPECT_TRUE(autoRun->isChecked());
  EXPECT_FALSE(reminder->isChecked());

  // click() toggles the box and emits clicked() as a user's click does. The registry is read after
  // each click, so both directions, removing the entry and writing it, are covered.
  autoRun->click();
  EXPECT_FALSE(autoRun->isChecked());
  EXPECT_FALSE(autorunStored());
  autoRun->click();
  EXPECT_TRUE(autorunStored());

  reminder->click();
  EXPECT_EQ(ini("config/checkUpgrade").toBool(), true);
  reminder->click();
  EXPECT_EQ(ini("config/checkUpgrade").toBool(), false);

  // Removed outside the program: the page shows it the next time it opens.
  ASSERT_TRUE(platform::RegistryHive::user("alice").deleteValue(kRunKey, "Tessaly_RV"));
  // The page has to be left and opened again, because the box takes up the outside change only on
  // opening. autoRun still points to the same widget.
  QTest::mouseClick(child<QPushButton>(&d, "btnAccount"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(&d, "btnCfg"), Qt::LeftButton);
  EXPECT_FALSE(autoRun->isChecked());
  // Updating the box must not write the entry back: showing the state and changing it are
  // separate.
  EXPECT_FALSE(autorunStored());
}

TEST_F(ConfigDialogTest, TheNewVersionPageShowsTheReportedVersion) {
  ConfigDialog d;
  d.show();
  const QMap<QString, QString> info = {{"verNo", "20270101"},
                                       {"releaseDate", "2027-01-01"},
                                       {"note", "<b>Faster</b> logon\nline two"},
                                       {"downloadUrl", "https://example.test/Tessaly.exe"}};
  d.setVersionInfo(info);
  d.showPage("frameUpgrade2");
  QWidget* page = child<QWidget>(&d, "frameUpgrade2");
  EXPECT_EQ(page->pos(), QPoint((750 - 541 + 133) / 2, 77));
  EXPECT_TRUE(offScreen(child<QWidget>(&d, "frameAccount")));
  // showPage moves pages but leaves the navigation buttons as they are, so the button of the page
  // shown before stays checked.
  EXPECT_TRUE(child<QPushButton>(&d, "btnAccount")->isChecked());
  EXPECT_EQ(text(&d, "label_11"), QString("当前不是最新版本，建议您升级到最新！"));
  EXPECT_EQ(text(&d, "labelVersion"), QString("20190101"));
  EXPECT_EQ(text(&d, "labelReleaseDate"), QString("2019-01-01"));
  EXPECT_EQ(text(&d, "newVersionNo"), QString("20270101"));
  EXPECT_EQ(text(&d, "newVersionReleaseDate"), QString("2027-01-01"));
  // Had the note been set as HTML, toPlainText() would have dropped the b tags and turned the line
  // break into a space.
  EXPECT_EQ(child<QTextBrowser>(&d, "newVersionNote")->toPlainText(), QString("<b>Faster</b> logon\nline two"))
      << "the note is plain text";
  EXPECT_EQ(child<QPushButton>(&d, "goDownloadBtn")->text(), QString("立即升级"));
  EXPECT_EQ(child<QPushButton>(&d, "ignoreBtn")->text(), QString("跳过该版本"));
  EXPECT_EQ(d.versionInfo(), info);

  // The up-to-date page behind the button still shows the fixed texts.
  QTest::mouseClick(child<QPushButton>(&d, "btnUpgrade"), Qt::LeftButton);
  EXPECT_EQ(child<QWidget>(&d, "frameUpgrade")->pos(), QPoint((750 - 541 + 133) / 2, 77));
  EXPECT_TRUE(offScreen(page));
  EXPECT_EQ(text(&d, "label_8"), QString("当前已经是最新版本！"));

  // An unknown name leaves every page hidden.
  d.showPage("frameNothing");
  // The pattern matches the six page names, with Upgrade2? covering both upgrade pages, and its
  // anchors keep other frames out. frameUpgrade was on view until now, so it too must have been
  // moved away.
  for (QWidget* f : d.findChildren<QFrame*>(QRegularExpression("^frame(About|Account|Cfg|Help|Upgrade2?)$")))
    EXPECT_TRUE(offScreen(f)) << f->objectName().toStdString();
}

TEST_F(ConfigDialogTest, SkippingTheVersionStoresItAndClosesTheWindow) {
  // The second round gives the dialog no version information at all; skipping then stores an empty
  // version number.
  for (const char* verNo : {"20270101", ""}) {
    ConfigDialog d;
    d.show();
    if (*verNo) d.setVersionInfo({{"verNo", verNo}, {"downloadUrl", "https://example.test/x"}});
    d.showPage("frameUpgrade2");
    // Seeded so that the round with the empty number proves a write: an absent key would also read
    // as an empty string.
    SettingsStore::instance()->setIgnoreVerNo("earlier");
    QTest::mouseClick(child<QPushButton>(&d, "ignoreBtn"), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible()) << verNo;
    EXPECT_EQ(ini("config/ignoreVerNo").toString(), QString(verNo));
  }
}

TEST_F(ConfigDialogTest, DownloadOpensOnlyAWebAddressThroughTheOpener) {
  testsupport::TempDir dir;
  const std::string opener = dir.path("opener.sh");
  const std::string seen = dir.path("opened");
  {
    std::ofstream s(opener);
    // The script appends each argument as a line of its own, so a second opening or an address
    // split into several arguments would show as extra lines.
    s << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << seen << "'\n";
  }
  ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
  ::setenv("TESSALY_OPENER", opener.c_str(), 1);

  ConfigDialog d;
  d.show();
  d.showPage("frameUpgrade2");
  QPushButton* download = child<QPushButton>(&d, "goDownloadBtn");
  // None of these is opened.
  for (const char* bad :
       {"", "file:///bin/sh", "C:\\Windows\\system32\\cmd.exe", "/bin/sh", "https://", "javascript:alert(1)"}) {
    d.setVersionInfo({{"verNo", "20270101"}, {"downloadUrl", bad}});
    // The opener is a separate process, so nothing is checked inside the loop. The exact
    // comparison at the end covers these addresses too, since any of them that was opened would
    // have left its line in the same file.
    QTest::mouseClick(download, Qt::LeftButton);
  }
  // The & and $(id) would be acted on by a shell; the file must hold them unchanged.
  d.setVersionInfo({{"verNo", "20270101"}, {"downloadUrl", "https://example.test/get?v=2027&x=$(id)"}});
  QTest::mouseClick(download, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible()) << "the window stays open";
  ASSERT_TRUE(servicetest::waitForFile(seen));
  QElapsedTimer t;
  // The shell creates the file when it sets up the redirection, before printf writes, so the
  // file's existence is not enough: the loop waits up to five seconds for the end of the line.
  t.start();
  while (readFile(seen).find('\n') == std::string::npos && t.elapsed() < 5000) QTest::qWait(10);
  // Leaves time for a late second opening to write its line before the contents are compared.
  QTest::qWait(200);
  EXPECT_EQ(readFile(seen), "https://example.test/get?v=2027&x=$(id)\n") << "one argument, nothing interpreted";
  ::unsetenv("TESSALY_OPENER");
}

TEST_F(ConfigDialogTest, ChoosingALanguageWritesBothSettingsAndAdvisesARestart) {
  // The languages are loaded before the dialog is built, so that the list the box is filled from
  // is there.
  MultiLangBO::instance()->loadLanguage();
  ConfigDialog d;
  d.show();
  QComboBox* box = child<QComboBox>(&d, "cboxMultiLang");
  const QList<LanguageEntry> languages = MultiLangBO::instance()->languageList();
  ASSERT_EQ(box->count(), languages.size());
  ASSERT_GE(box->count(), 3);
  for (int i = 0; i < box->count(); ++i) {
    EXPECT_EQ(box->itemText(i), languages[i].name);
    EXPECT_EQ(box->itemData(i).toString(), languages[i].path);
  }
  EXPECT_EQ(box->currentData().toString(), MultiLangBO::instance()->currentPath());

  const QString lang = QString::fromStdString(m_.folder) + "/Cred/lang/lang.ini";
  // The one already active too: reinstalled, both stores rewritten.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < box->count(); ++i) {
      // Kept only to compare addresses: each choice must install a new translator object. It is
      // not dereferenced later, as the old one may be gone by then.
      QTranslator* before = MultiLangBO::instance()->translator();
      // Setting the index from code does not emit activated(), which Qt keeps for a choice made by
      // the user, so the signal is emitted by hand below.
      box->setCurrentIndex(i);
      // The box is closed as it opens, so that it does not hold the test.
      testsupport::WhenShown<KitMessageBox> advice([](KitMessageBox* w) { w->close(); });
      testsupport::LogCapture::clear();
      emit box->activated(i);
      EXPECT_EQ(advice.count(), 1) << "the restart advice";
      const QString path = languages[i].path;
      EXPECT_EQ(ini("config/lang").toString(), path);
      EXPECT_EQ(MultiLangBO::instance()->currentPath(), path);
      EXPECT_NE(MultiLangBO::instance()->translator(), before);
      // The code is what stands between the last underscore and the next dot: a path ending in
      // I18n_en.qm gives "en.qm", then "en", and lang.ini must read "lang = en".
      const QString code = path.mid(path.lastIndexOf('_') + 1).section('.', 0, 0);
      // The whole file is compared, so each choice has to replace the earlier contents and not add
      // to them.
      EXPECT_EQ(readFile(lang.toStdString()), "lang = " + code.toStdString()) << path.toStdString();
      EXPECT_TRUE(testsupport::LogCapture::lines().contains("KitWidget retranslateUi")) << path.toStdString();
      EXPECT_EQ(text(&d, "labelAccount"), QString("alice")) << "the account name survives the new texts";
      EXPECT_EQ(text(&d, "labelVersion"), QString("20190101"));
    }
  }
}

}  // namespace

namespace {

TEST_F(ConfigDialogTest, ALanguageChangeReappliesTheTextsAndKeepsWhatWasFilledIn) {
  ConfigDialog d;
  d.show();
  d.setVersionInfo({{"verNo", "20270101"}, {"releaseDate", "2027-01-01"}, {"note", "n"}});
  trySetPassword(d, "", "");
  ASSERT_EQ(text(&d, "modifyPswTips"), QString("请输入新密码"));
  // A text the form never sets: seeing 帮助 again proves that the texts were applied anew and not
  // merely left alone.
  child<QPushButton>(&d, "btnHelp")->setText("changed");
  testsupport::LogCapture::clear();
  // Sent directly, without installing a translator, so the language stays the same and the
  // handling is finished when sendEvent returns.
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(&d, &change);
  EXPECT_TRUE(testsupport::LogCapture::lines().contains("KitWidget retranslateUi"));
  EXPECT_EQ(child<QPushButton>(&d, "btnHelp")->text(), QString("帮助"));
  EXPECT_EQ(d.windowTitle(), QString("Dialog"));
  EXPECT_EQ(text(&d, "modifyPswTips"), QString()) << "the old tip is cleared";
  EXPECT_EQ(text(&d, "labelAccount"), QString("alice"));
  EXPECT_EQ(text(&d, "labelVersion"), QString("20190101"));
  EXPECT_EQ(text(&d, "labelReleaseDate"), QString("2019-01-01"));
  EXPECT_EQ(text(&d, "newVersionNo"), QString("20270101"));
  EXPECT_EQ(text(&d, "newVersionReleaseDate"), QString("2027-01-01"));
}

}  // namespace
