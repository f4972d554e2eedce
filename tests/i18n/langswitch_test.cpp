// A language switch in the settings window, over every window of the program that is open: real
// widgets on the offscreen platform, an installed machine, the compiled translations of the
// resources. Each text a window shows follows the chosen language: English shows no Chinese
// character, Traditional Chinese shows the translations of the .ts file, and the restart advice
// box speaks the new language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMultiMap>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "app/dialogs/configdialog.h"
#include "app/dialogs/controlcenterdialog.h"
#include "app/dialogs/enrolldialog.h"
#include "app/dialogs/identifytipsdialog.h"
#include "app/dialogs/maindialog.h"
#include "app/dialogs/newdevicedialog.h"
#include "app/dialogs/nofingertipdialog.h"
#include "app/dialogs/startappadddialog.h"
#include "app/dialogs/userguidedialog.h"
#include "app/kit/kitinputbox.h"
#include "app/kit/kitmessagebox.h"
#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "app/services/multilangbo.h"
#include "app/services/settingsstore.h"
#include "app/shell/systemtray.h"
#include "tests/i18n/ts_reader.h"
#include "tests/service/service_fixture.h"
#include "tests/support/qt_modal.h"

namespace {

using Texts = QMap<QString, QString>;  // widget path and property -> text

// Empty texts are left out of the map. A key that is absent later reads back through value() as an
// empty string, so "no text" and "no entry" compare alike. Under an equal key the later text
// replaces the earlier one.
void add(Texts* out, const QString& key, const QString& text) {
  if (!text.isEmpty()) out->insert(key, text);
}

// Every text a window shows: its title, labels, buttons, placeholders, tool tips and the actions
// of its menus.
Texts textsOf(QWidget* window) {
  Texts out;
  // The class name opens each key, as in "KitMessageBox/labInfo:text". The expectations and
  // replacedByAdvice spell these names out, so renaming a window class or a widget means changing
  // them too.
  const QString win = QString::fromLatin1(window->metaObject()->className());
  add(&out, win + QStringLiteral(":title"), window->windowTitle());
  // findChildren goes through the whole tree, hidden pages included. Widgets of one window that
  // share an object name, or have none, share a key too, and the last one with a text is kept.
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const QString key = win + QLatin1Char('/') + w->objectName();
    if (auto* l = qobject_cast<QLabel*>(w)) add(&out, key + QStringLiteral(":text"), l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) add(&out, key + QStringLiteral(":text"), b->text());
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      add(&out, key + QStringLiteral(":placeholder"), e->placeholderText());
      // What a masked field holds stays out of the map; its placeholder and tool tip are still
      // recorded.
      if (e->echoMode() == QLineEdit::Normal) add(&out, key + QStringLiteral(":text"), e->text());
    }
    add(&out, key + QStringLiteral(":tooltip"), w->toolTip());
    // Actions are not widgets, so findChildren does not return them and they are read through
    // their menu. The key takes the action's own object name and leaves out the menu's.
    if (auto* menu = qobject_cast<QMenu*>(w))
      for (QAction* a : menu->actions())
        add(&out, win + QLatin1Char('/') + a->objectName() + QStringLiteral(":text"), a->text());
  }
  return out;
}

// The tray's two menus are read apart from the windows. An action is keyed by its menu's object
// name, its position and "r" or "c", and not by its text: the text changes with the language, and
// the same entry must be found again after the switch. The first entry of the resume menu ends in
// "/0r", that of the control centre menu in "/0c".
Texts trayTexts() {
  Texts out;
  SystemTray* tray = SystemTray::instance();
  for (QMenu* menu : {tray->resumeMenu(), tray->controlCenterMenu()})
    for (QAction* a : menu->actions())
      add(&out,
          menu->objectName() + QLatin1Char('/') + a->text().left(0) + QString::number(menu->actions().indexOf(a)) +
              (menu == tray->resumeMenu() ? "r" : "c"),
          a->text());
  return out;
}

// Sources of the .ts file -> their translations (any context).
QMultiMap<QString, QString> translationsOf(const char* code) {
  // A multimap, because one source may stand in several contexts with different translations. A
  // window's text does not tell its context, so the tests accept whichever of them is shown.
  QMultiMap<QString, QString> out;
  const i18ntest::TsFile ts = i18ntest::readTs(i18ntest::langFile(code));
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a failed
  // read the test goes on, already marked as failed, with the messages read so far.
  EXPECT_TRUE(ts.error.isEmpty()) << ts.error.toStdString();
  for (const i18ntest::TsMessage& m : ts.messages) out.insert(m.source, m.translation);
  return out;
}

// Tells whether the box offers a language: gives qm back when an item carries it as its data, else
// an empty string, which choose treats as a failure.
QString pathOf(QComboBox* box, const QString& qm) {
  for (int i = 0; i < box->count(); ++i)
    if (box->itemData(i).toString() == qm) return qm;
  return QString();
}

// The texts of the message box that the restart advice replaces with its own.
bool replacedByAdvice(const QString& key) {
  return key == QLatin1String("KitMessageBox:title") || key == QLatin1String("KitMessageBox/labTitle:text") ||
         key == QLatin1String("KitMessageBox/labInfo:text");
}

// What choose learned from the advice box. The watch writes through a pointer to this object, so
// the object must stay in place as long as the watch lives. One object can serve several choices:
// the texts are overwritten, while seen goes on counting.
struct Advice {
  QString info, ok, title;
  int seen = 0;
  // Reads and closes the box when it comes, also after the choice has returned.
  std::unique_ptr<testsupport::WhenShown<KitMessageBox>> watch;
};

// Chooses the language in the settings window's language box as a person does (activated),
// reads the restart advice box that opens and closes it.
void choose(ConfigDialog* config, const QString& qm, Advice* advice) {
  auto* box = config->findChild<QComboBox*>(QStringLiteral("cboxMultiLang"));
  // A failed ASSERT leaves choose but not the test that called it. The tests notice through
  // advice.seen, which then has not moved.
  ASSERT_NE(box, nullptr);
  ASSERT_FALSE(pathOf(box, qm).isEmpty()) << qm.toStdString();
  const int index = box->findData(qm);
  // Setting the index from code does not send activated, which Qt keeps for a choice made by the
  // user. That is why the signal is emitted by hand at the end.
  box->setCurrentIndex(index);
  // The watch has to stand before the signal is emitted, since the box may open and run its loop
  // inside that call. SetUp already shows a KitMessageBox with the text "?", so the watch waits
  // for the box to be modal before it reads.
  advice->watch = std::make_unique<testsupport::WhenShown<KitMessageBox>>(
      [advice](KitMessageBox* m) {
        // The texts are copied before the box is closed, so the test can compare them after choose
        // has returned.
        advice->info = m->findChild<QLabel*>(QStringLiteral("labInfo"))->text();
        advice->ok = m->findChild<QAbstractButton*>(QStringLiteral("btnOk"))->text();
        advice->title = m->findChild<QLabel*>(QStringLiteral("labTitle"))->text();
        ++advice->seen;
        m->close();
      },
      // Read once the box has settled in its loop: it takes the new language's texts there.
      testsupport::Watch().when([](QWidget* w) { return w->isModal(); }).firstLookAfter(10));
  emit box->activated(index);
}

// Opens the program's windows in the source language before each test, so that a switch meets them
// all on show. The tests take a snapshot with allTexts, switch with choose, and compare a second
// snapshot key by key.
class LanguageSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language is loaded before the first window is built. The snapshot taken as "before" is
    // thus in the source language, whatever an earlier test of the same process chose.
    SettingsStore::instance()->setLang(QStringLiteral(":/lang/I18n_cn.qm"));
    MultiLangBO::instance()->loadLanguage();
    service_ = std::make_unique<FingerPrintService>(m_.db.get());
    config = std::make_unique<ConfigDialog>();
    enroll_ = std::make_unique<EnrollDialog>();
    tip_ = std::make_unique<IdentifyTipsDialog>();
    newdev_ = std::make_unique<NewDeviceDialog>(nullptr, service_.get());
    toast_ = std::make_unique<NoFingerTipDialog>();
    apps_ = std::make_unique<StartAppAddDialog>();
    // Hand "1" and finger "2" are the right index finger; the English test expects that name in
    // labelCurFinger.
    apps_->setFinger(QStringLiteral("1"), QStringLiteral("2"));
    // The control centre shows one enrolled finger (right middle) among nine that are not.
    const std::string tmpl(512, '\x5a');
    // Hand 1, finger 3, which the control centre's keys call frameFp_R_3. It is stored before the
    // control centre is built. When this ASSERT fails, the test body is skipped but TearDown still
    // runs, with the later windows not yet created.
    ASSERT_TRUE(m_.db->insertFingerprint(m_.aliceSid, tmpl.data(), static_cast<int>(tmpl.size()), 1, 3));
    login_ = std::make_unique<MainDialog>();
    centre_ = std::make_unique<ControlCenterDialog>();
    guide_ = std::make_unique<UserGuideDialog>();
    config->show();
    enroll_->show();
    tip_->showSelf(QPoint(), QStringLiteral("frameNoApp"));
    newdev_->showSelf(QPoint(), QStringLiteral("frameNewDev"));
    toast_->show();
    apps_->show();
    login_->show();
    centre_->show();
    guide_->show();
    // The message box and the input box are single instances that outlive the fixture. They are
    // opened here with the neutral text "?", so that their buttons and labels are part of the
    // snapshot.
    KitMessageBox::instance()->setMessage(QStringLiteral("?"), 1, 0);
    KitMessageBox::instance()->show();
    KitInputBox::instance()->setParameter(QStringLiteral("?"), 0, 0, QString(), false);
    KitInputBox::instance()->show();
    // Lets the events left over from showing the windows run before a test reads any text.
    QApplication::processEvents();
  }
  // The two shared boxes are hidden because the fixture does not own them; the other windows go
  // with their unique_ptrs. No fixture window is touched here, so this also works after a SetUp
  // that stopped early.
  void TearDown() override {
    KitMessageBox::instance()->hide();
    KitInputBox::instance()->hide();
  }

  // Plain pointers without ownership, valid while the fixture lives. A new window of the program
  // has to be added here, besides SetUp, to be covered by the snapshots and pictures.
  std::vector<QWidget*> windows() const {
    return {config.get(),
            enroll_.get(),
            tip_.get(),
            newdev_.get(),
            toast_.get(),
            apps_.get(),
            login_.get(),
            centre_.get(),
            guide_.get(),
            KitMessageBox::instance(),
            KitInputBox::instance()};
  }
  // Merges the windows and the tray into one map. Keys of different windows cannot meet, because
  // each starts with its own class name. The result holds copies of the texts, so a snapshot keeps
  // its language after the windows have changed.
  Texts allTexts() const {
    Texts all;
    for (QWidget* w : windows()) {
      const Texts t = textsOf(w);
      for (auto it = t.begin(); it != t.end(); ++it) all.insert(it.key(), it.value());
    }
    const Texts t = trayTexts();
    for (auto it = t.begin(); it != t.end(); ++it) all.insert(it.key(), it.value());
    return all;
  }

  // Members are destroyed in reverse order: the windows first, then the service that newdev_ was
  // given, and last the machine whose database the service was given. Keep m_ and service_ above
  // the windows.
  testsupport::InstalledMachine m_{testsupport::Install().users()};
  std::unique_ptr<FingerPrintService> service_;
  std::unique_ptr<ConfigDialog> config;
  std::unique_ptr<EnrollDialog> enroll_;
  std::unique_ptr<IdentifyTipsDialog> tip_;
  std::unique_ptr<NewDeviceDialog> newdev_;
  std::unique_ptr<NoFingerTipDialog> toast_;
  std::unique_ptr<StartAppAddDialog> apps_;
  std::unique_ptr<MainDialog> login_;
  std::unique_ptr<ControlCenterDialog> centre_;
  std::unique_ptr<UserGuideDialog> guide_;
};

// The login window, the control centre and the guide keep the marker title by which a second
// start finds the running program, and show the account again, not their form's placeholder.
void expectMarkersAndAccount(const Texts& texts) {
  for (const char* win : {"MainDialog", "ControlCenterDialog", "UserGuideDialog"})
    EXPECT_EQ(texts.value(QLatin1String(win) + QStringLiteral(":title")), BaseDialog::markerTitle()) << win;
  EXPECT_EQ(texts.value(QStringLiteral("MainDialog/editUsername:text")), QStringLiteral("alice"));
  EXPECT_EQ(texts.value(QStringLiteral("MainDialog/editUsername2:text")), QStringLiteral("alice"));
  EXPECT_EQ(texts.value(QStringLiteral("UserGuideDialog/editUsername:text")), QStringLiteral("alice"));
}

void saveShots(const std::vector<QWidget*>& windows, const QString& language) {
  // Without this variable in the environment no picture is written. With it, a window gives for
  // example "en-ConfigDialog.png", and a page of it "zh-MainDialog-frameUser.png".
  const QString dir = QString::fromLocal8Bit(qgetenv("TESSALY_SHOT_DIR"));
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  for (QWidget* w : windows) {
    const QString name =
        dir + QLatin1Char('/') + language + QLatin1Char('-') + QLatin1String(w->metaObject()->className());
    w->grab().save(name + QStringLiteral(".png"));
    // The pages of the login window and the guide that are not on view.
    for (const char* page : {"frameUser", "frameGuide2", "frameGuide3", "frameRegSucc", "frameLoginSucc"})
      if (auto* frame = w->findChild<QWidget*>(QLatin1String(page)))
        frame->grab().save(name + QLatin1Char('-') + QLatin1String(page) + QStringLiteral(".png"));
  }
}

}  // namespace

TEST_F(LanguageSwitchTest, EnglishChangesTheTextsOfEveryOpenWindow) {
  const Texts before = allTexts();
  saveShots(windows(), QStringLiteral("cn"));
  // Counts the texts with at least one Chinese character. Without this floor, windows that came up
  // empty or already in English would let the loop below pass without proving anything.
  int chinese = 0;
  for (const QString& t : before) chinese += i18ntest::hasHan(t) ? 1 : 0;
  ASSERT_GT(chinese, 50) << "the windows start in the source language";

  Advice advice;
  choose(config.get(), QStringLiteral(":/lang/I18n_en.qm"), &advice);
  EXPECT_EQ(advice.seen, 1);
  EXPECT_EQ(advice.info, QStringLiteral("After a change of language, restarting the program is recommended."));
  EXPECT_EQ(advice.ok, QStringLiteral("OK"));
  EXPECT_EQ(advice.title, QStringLiteral("Information"));

  // Closing the advice box does not take it out of the snapshot: the texts of hidden widgets are
  // read as well.
  const Texts after = allTexts();
  saveShots(windows(), QStringLiteral("en"));
  const QMultiMap<QString, QString> en = translationsOf("en");
  // Goes by the keys from before the switch. A key that has vanished reads as empty, which passes
  // the first check but fails the second if its old text has a translation in the file.
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (replacedByAdvice(it.key())) continue;
    const QString now = after.value(it.key());
    EXPECT_FALSE(i18ntest::hasHan(now)) << it.key().toStdString() << ": " << now.toStdString();
    // Texts that are not a source of the .ts file, such as the account name or a sentence put
    // together at run time, are held to the first check alone.
    if (en.contains(it.value()))
      EXPECT_TRUE(en.values(it.value()).contains(now)) << it.key().toStdString() << ": " << now.toStdString();
  }
  // The finger names of the services follow too.
  EXPECT_EQ(after.value(QStringLiteral("StartAppAddDialog/labelCurFinger:text")),
            QStringLiteral("Right index finger starts these programs:"));
  // Hand 0 is left and 1 is right; fingers count from the thumb, so 5 is the little finger and 1,
  // below, the thumb.
  EXPECT_EQ(FingerPrintService::fingerName(0, 5), QStringLiteral("Left little finger"));
  // The two names are joined without anything between them, so the space in "Right thumb" has to
  // come from one of the translations.
  EXPECT_EQ(handDisplayName(QStringLiteral("1")) + fingerDisplayName(QStringLiteral("1")),
            QStringLiteral("Right thumb"));
  expectMarkersAndAccount(after);
  // Texts the control centre sets from code, in their contexts.
  EXPECT_EQ(after.value(QStringLiteral("ControlCenterDialog/btn#frameFp_L_1:text")), QStringLiteral("Off"));
  // The enrolled finger's button has no text, unlike the "Off" of the others. The snapshot leaves
  // empty texts out, and value() then returns an empty string.
  EXPECT_EQ(after.value(QStringLiteral("ControlCenterDialog/btn#frameFp_R_3:text")), QString());
  EXPECT_EQ(after.value(QStringLiteral("ControlCenterDialog/menuDel#frameFp_R_3:text")),
            QStringLiteral("Delete enrolment"));
  EXPECT_EQ(after.value(QStringLiteral("ControlCenterDialog/menuRe#frameFp_L_1:text")),
            QStringLiteral("Enrol fingerprint"));
  EXPECT_EQ(after.value(QStringLiteral("ControlCenterDialog/appBtn_R_1:text")), QStringLiteral("Off"));
  EXPECT_EQ(after.value(QStringLiteral("MainDialog/LoginBtn:text")), QStringLiteral("Log on"));
  EXPECT_EQ(after.value(QStringLiteral("UserGuideDialog/btn#frameFp_R_5:text")), QStringLiteral("Off"));
  // The three windows without a marker keep their form's title.
  EXPECT_EQ(config->windowTitle(), QStringLiteral("Dialog"));
  EXPECT_EQ(enroll_->windowTitle(), QStringLiteral("Dialog"));
}

TEST_F(LanguageSwitchTest, TraditionalChineseShowsTheTranslationsAndTheSourceLanguageComesBack) {
  const Texts before = allTexts();
  Advice advice;
  choose(config.get(), QStringLiteral(":/lang/I18n_zh.qm"), &advice);
  EXPECT_EQ(advice.seen, 1);
  EXPECT_EQ(advice.info, QString::fromUtf8("切換語言後，建議重新啟動本軟體。"));
  EXPECT_EQ(advice.ok, QString::fromUtf8("確定"));

  const Texts after = allTexts();
  saveShots(windows(), QStringLiteral("zh"));
  const QMultiMap<QString, QString> zh = translationsOf("zh");
  int changed = 0;
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (replacedByAdvice(it.key())) continue;
    const QString now = after.value(it.key());
    // Some texts are written alike in both scripts, so an unchanged text is no failure by itself.
    // The total is checked after the loop to show that the switch reached the windows.
    if (now != it.value()) ++changed;
    if (zh.contains(it.value()))
      EXPECT_TRUE(zh.values(it.value()).contains(now)) << it.key().toStdString() << ": " << now.toStdString();
  }
  EXPECT_GT(changed, 50);
  EXPECT_EQ(after.value(QStringLiteral("NewDeviceDialog/label_frameNewDev:text")),
            QString::fromUtf8("這是新指紋裝置，是否使用該裝置？"));
  EXPECT_EQ(after.value(QStringLiteral("ConfigDialog/btnHelp:text")), QString::fromUtf8("說明"));
  expectMarkersAndAccount(after);
  EXPECT_EQ(after.value(QStringLiteral("ControlCenterDialog/menuDel#frameFp_R_3:text")), QString::fromUtf8("刪除登記"));
  EXPECT_EQ(after.value(QStringLiteral("UserGuideDialog/label_3:text")), QString::fromUtf8("嚮導：1/3 驗證電腦密碼"));

  // The same Advice is used again: its watch is replaced, seen goes from 1 to 2, and info now
  // holds the text of the second box.
  choose(config.get(), QStringLiteral(":/lang/I18n_cn.qm"), &advice);
  EXPECT_EQ(advice.seen, 2);
  EXPECT_EQ(advice.info, QString::fromUtf8("切换语言后，建议重启本软件。"));
  const Texts back = allTexts();
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (replacedByAdvice(it.key())) continue;
    // Stricter than the checks above: each text must be exactly what it was at the start,
    // including those that are in no .ts file. A text that was not set again on the way back shows
    // up here.
    EXPECT_EQ(back.value(it.key()), it.value()) << it.key().toStdString();
  }
  expectMarkersAndAccount(back);
}

TEST_F(LanguageSwitchTest, QtsOwnButtonsAndDialogsSpeakTheChosenLanguage) {
  // A standard box and the file dialog of "手工添加一个程序", open while the language changes.
  QMessageBox box(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Open);
  box.show();
  QFileDialog files;
  // Qt's own file dialog is built of widgets, so its label can be found by name and follows the
  // translators; a native one would offer neither.
  files.setOption(QFileDialog::DontUseNativeDialog);
  files.show();
  QApplication::processEvents();
  // Reads the four texts afresh at each call, in the order Yes, No, Open, look-in label. The
  // expected lists below keep that order.
  auto texts = [&] {
    return QStringList{box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text(),
                       box.button(QMessageBox::Open)->text(),
                       files.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text()};
  };
  EXPECT_EQ(texts(), QStringList({"是(&Y)", "否(&N)", "打开", "查找范围："}));
  // Yes and No read the same in both kinds of Chinese, so there the Open button and the look-in
  // label tell the two apart. The last row returns to the texts of the start.
  const struct {
    const char* qm;
    QStringList expected;
  } switches[] = {{":/lang/I18n_en.qm", {"&Yes", "&No", "Open", "Look in:"}},
                  {":/lang/I18n_zh.qm", {"是(&Y)", "否(&N)", "開啟", "尋找於："}},
                  {":/lang/I18n_cn.qm", {"是(&Y)", "否(&N)", "打开", "查找范围："}}};
  for (const auto& s : switches) {
    Advice advice;
    choose(config.get(), QString::fromLatin1(s.qm), &advice);
    // Qt posts the language change to the top-level windows, so the box and the file dialog take
    // their new texts when events are processed.
    QApplication::processEvents();
    EXPECT_EQ(texts(), s.expected) << s.qm;
  }
}
