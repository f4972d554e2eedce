// The login window with real widgets on the offscreen platform, on an installed machine (the
// real enciphered database, the machine's accounts). Each test runs in its own process, so the
// process-wide services open this test's machine.
#include "app/dialogs/maindialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "app/resources/resources.h"
#include "app/services/dbkey.h"
#include "app/services/fingerprintservice.h"
#include "app/services/storedpassword.h"
#include "app/shell/shellglobals.h"
#include "app/shell/systemtray.h"
#include "platform/accounts.h"
#include "tests/service/service_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/support/qt_log.h"
#include "tests/support/qt_modal.h"
#include "tests/support/qt_wait.h"

namespace {

using testsupport::waitUntil;

using testsupport::child;

// The page on view: the frame that showFrame centred (the other is off the dialog).
bool onView(QWidget* page) { return page->x() >= 0 && page->y() >= 0; }

// The tests type and click in a real MainDialog and then look at what a login leaves behind: the
// showControlCenter signal, g_isVerified, the stored password and the mode of the fingerprint
// service. The exit hook collects exit codes in exits_, so that a test can go on after the dialog
// has asked for the program's end.
class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_isVerified = false;
    log_.emplace();
    // The hook captures the fixture, so TearDown has to remove it before the fixture is destroyed.
    MainDialog::setExitHook([this](int code) { exits_.push_back(code); });
  }
  void TearDown() override {
    MainDialog::setExitHook(nullptr);
    // Shut down here, while the machine in m_ still exists; the members are destroyed only after
    // TearDown. Capture ends last, so messages from the shutdown are still taken in.
    FingerPrintService::instance()->shutdown();
    log_.reset();
  }

  std::string storedPsw(const std::string& sid) { return m_.storedPassword(sid); }

  // The field must be empty beforehand, because the final check compares its whole text with psw.
  // After a refused login that holds, since the dialog empties the field itself.
  void typePassword(MainDialog& d, const QString& psw) {
    QLineEdit* edit = child<QLineEdit>(&d, "editPsw");
    edit->setFocus();
    // Typed key by key; characters beyond Latin-1 come as key events carrying their text.
    for (const QChar c : psw) {
      // The limit is ASCII: "ä" (U+00E4) is within Latin-1 but still takes the second way, where
      // the event carries the character as its text and the edit inserts that.
      if (c.unicode() < 0x80) {
        QTest::keyClick(edit, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
    ASSERT_EQ(edit->text(), psw);
  }

  QString tip(MainDialog& d) { return child<QLabel>(&d, "labelLoginTips")->text(); }

  // Matches any part of a captured message, so it serves both to find an expected line and to show
  // that a password appears in none.
  bool logged(const QString& needle) {
    for (const QString& line : testsupport::LogCapture::lines())
      if (line.contains(needle)) return true;
    return false;
  }

  testsupport::InstalledMachine m_{testsupport::Install().users()};
  // Every message of the program, to look for passwords in.
  std::optional<testsupport::LogCapture> log_;
  std::vector<int> exits_;
};

TEST_F(MainDialogTest, AUserWithoutFingersGetsThePasswordPageWithoutTheSwitch) {
  MainDialog d;
  EXPECT_EQ(d.windowTitle(), BaseDialog::markerTitle());
  EXPECT_EQ(d.size(), QSize(332, 528));
  EXPECT_EQ(child<QLineEdit>(&d, "editUsername")->text(), QString("alice"));
  EXPECT_EQ(child<QLineEdit>(&d, "editUsername2")->text(), QString("alice"));
  // An empty page name leaves the choice to the dialog, which goes by whether the user has a
  // stored finger; a name such as frameFp asks for that page directly.
  d.showSelf(QPoint(), QString());
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(onView(child<QWidget>(&d, "frameUser")));
  EXPECT_FALSE(onView(child<QWidget>(&d, "frameFp")));
  // isHidden() tells whether the button itself was hidden. isVisible() would also be false merely
  // because a parent is not shown.
  EXPECT_TRUE(child<QPushButton>(&d, "switchFpLoginBtn")->isHidden());
  // The service waits for a login finger even though the password page is on view.
  EXPECT_EQ(FingerPrintService::instance()->serviceMode(), kModeLoginIdentify);
}

TEST_F(MainDialogTest, AUserWithAFingerGetsTheFingerprintPage) {
  // Filler bytes are enough here: no module is simulated and nothing is matched, only the presence
  // of a fingerprint row decides the page.
  const std::string tpl(512, '\x5A');
  ASSERT_TRUE(m_.db->insertFingerprint(m_.aliceSid, tpl.data(), 512, 1, 2));
  MainDialog d;
  d.showSelf(QPoint(), QString());
  EXPECT_TRUE(onView(child<QWidget>(&d, "frameFp")));
  EXPECT_FALSE(onView(child<QWidget>(&d, "frameUser")));
  EXPECT_FALSE(child<QPushButton>(&d, "switchFpLoginBtn")->isHidden());
  QTest::mouseClick(child<QPushButton>(&d, "switchBtn"), Qt::LeftButton);
  EXPECT_TRUE(onView(child<QWidget>(&d, "frameUser")));
  QTest::mouseClick(child<QPushButton>(&d, "switchFpLoginBtn"), Qt::LeftButton);
  EXPECT_TRUE(onView(child<QWidget>(&d, "frameFp")));
}

TEST_F(MainDialogTest, AWrongPasswordShowsTheTipEmptiesTheFieldAndTypingClearsIt) {
  MainDialog d;
  QSignalSpy opened(&d, &MainDialog::showControlCenter);
  d.showSelf(QPoint(), QString());
  typePassword(d, "not-alices");
  QTest::mouseClick(child<QPushButton>(&d, "LoginBtn"), Qt::LeftButton);
  EXPECT_EQ(tip(d), QString("密码错误,请重新输入"));
  EXPECT_EQ(child<QLineEdit>(&d, "editPsw")->text(), QString());
  EXPECT_TRUE(d.isVisible());
  EXPECT_FALSE(g_isVerified);
  EXPECT_EQ(opened.count(), 0);
  // An empty string means that the row exists with no password in it; a user without a row would
  // read as "<no row>".
  EXPECT_EQ(storedPsw(m_.aliceSid), "") << "nothing stored for a wrong password";
  // A single key is enough to clear the tip. It also shows that the field was emptied, since
  // typePassword expects to find just this letter.
  typePassword(d, "a");
  EXPECT_EQ(tip(d), QString());
  EXPECT_FALSE(logged("not-alices")) << "the password is never logged";
}

TEST_F(MainDialogTest, EnterLogsInWithThePasswordAndEscapeDoesNothing) {
  MainDialog d;
  QSignalSpy opened(&d, &MainDialog::showControlCenter);
  d.showSelf(QPoint(), QString());
  typePassword(d, "alice-pw");
  // Qt dialogs close on Escape by default. Here the key must neither close the window nor touch
  // the typed password.
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(child<QLineEdit>(&d, "editPsw")->text(), QString("alice-pw"));
  // The key goes to the dialog and not to the edit, so it is the window's own handling of Return
  // that logs in.
  QTest::keyClick(&d, Qt::Key_Return);
  EXPECT_EQ(opened.count(), 1);
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(g_isVerified);
  EXPECT_EQ(child<QLineEdit>(&d, "editPsw")->text(), QString());
  // The stored password (empty until now) is the account's current one.
  EXPECT_EQ(storedPsw(m_.aliceSid), "alice-pw");
  EXPECT_FALSE(logged("alice-pw"));
}

TEST_F(MainDialogTest, TheKeypadsEnterLogsInToo) {
  MainDialog d;
  QSignalSpy opened(&d, &MainDialog::showControlCenter);
  d.showSelf(QPoint(), QString());
  typePassword(d, "alice-pw");
  // The keypad sends Key_Enter, a different key code from the Key_Return of the main keyboard, so
  // both have to be handled.
  QTest::keyClick(&d, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(opened.count(), 1);
  EXPECT_TRUE(g_isVerified);
}

TEST_F(MainDialogTest, AChangedWindowsPasswordIsStoredAfterThePasswordLogin) {
  // The row and the account now disagree. The login has to be decided by the account, and the
  // outdated row is then overwritten with what was typed.
  ASSERT_TRUE(m_.db->updatePassword(m_.aliceSid, "old-alice-pw"));
  ASSERT_TRUE(platform::setAccountPassword("alice", "密码-新"));
  MainDialog d;
  d.showSelf(QPoint(), QString());
  typePassword(d, QString::fromUtf8("密码-新"));
  QTest::keyClick(&d, Qt::Key_Return);
  EXPECT_TRUE(g_isVerified);
  EXPECT_EQ(storedPsw(m_.aliceSid), "密码-新") << "UTF-8 in the row";
  EXPECT_EQ(storedPsw(m_.bobSid), "");
}

TEST_F(MainDialogTest, AnEmptyPasswordIsNeverTriedAgainstTheAccount) {
  // An account whose Windows password is empty: were the empty text tried, it would log in.
  ASSERT_TRUE(platform::setAccountPassword("alice", ""));
  // Confirms the premise: the account does accept the empty password, so a refusal below can only
  // come from the dialog's own check.
  ASSERT_EQ(platform::logonUser("alice", ""), platform::kAccountOk);
  MainDialog d;
  QSignalSpy opened(&d, &MainDialog::showControlCenter);
  // The page is named because alice has no finger and would otherwise get the password page.
  // Return is tried first and the button after it, so both ways into the login meet the empty
  // field.
  d.showSelf(QPoint(), QStringLiteral("frameFp"));  // Enter on the fingerprint page
  QTest::keyClick(&d, Qt::Key_Return);
  QTest::mouseClick(child<QPushButton>(&d, "LoginBtn"), Qt::LeftButton);
  EXPECT_EQ(opened.count(), 0);
  EXPECT_FALSE(g_isVerified);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(tip(d), QString("请输入电脑登录密码"));
}

TEST_F(MainDialogTest, AUserWithoutARowGetsOneWithTheUtf8Password) {
  std::string error;
  ASSERT_TRUE(platform::addAccount("carol", "密码-9", false, {}, 0, &error)) << error;
  ::setenv("TESSALY_USER", "carol", 1);
  const std::string carol = platform::accountSidString("carol");
  // Makes sure the row found after the login was created by that login.
  ASSERT_FALSE(m_.db->userExists(carol));
  MainDialog d;
  QSignalSpy opened(&d, &MainDialog::showControlCenter);
  d.showSelf(QPoint(), QString());
  EXPECT_EQ(child<QLineEdit>(&d, "editUsername")->text(), QString("carol"));
  typePassword(d, QString::fromUtf8("密码-9"));
  QTest::keyClick(&d, Qt::Key_Return);
  EXPECT_EQ(opened.count(), 1);
  EXPECT_TRUE(m_.db->userExists(carol));
  EXPECT_EQ(storedPsw(carol), "密码-9");
  const UserRecord row = m_.db->userBySid(carol);
  // The new row needs a slot of its own: sharing alice's or bob's index would mix up the users.
  EXPECT_NE(row.userIndex, m_.aliceSlot);
  EXPECT_NE(row.userIndex, m_.bobSlot);
  EXPECT_TRUE(m_.db->isFpLoginOn(carol));
}

TEST_F(MainDialogTest, APasswordBeyondTheCodePageLogsInAsTheGuideAcceptedIt) {
  // "ä" and "✓" have no place in code page 936.
  ASSERT_TRUE(platform::setAccountPassword("alice", "ä汉字✓"));
  MainDialog d;
  QSignalSpy opened(&d, &MainDialog::showControlCenter);
  d.showSelf(QPoint(), QString());
  // All four characters lie above ASCII, so each one arrives as a key event with text, and the
  // edit must hold them unchanged before the login starts.
  typePassword(d, QString::fromUtf8("ä汉字✓"));
  QTest::keyClick(&d, Qt::Key_Return);
  EXPECT_EQ(tip(d), QString());
  EXPECT_EQ(opened.count(), 1);
  EXPECT_TRUE(g_isVerified);
  EXPECT_EQ(storedPsw(m_.aliceSid), "ä汉字✓");
}

TEST_F(MainDialogTest, AChineseAccountNameIsShownAndLogsIn) {
  std::string error;
  ASSERT_TRUE(platform::addAccount("张三", "zhang-pw", false, {}, 0, &error)) << error;
  ::setenv("TESSALY_USER", "张三", 1);
  MainDialog d;
  QSignalSpy opened(&d, &MainDialog::showControlCenter);
  d.showSelf(QPoint(), QString());
  EXPECT_EQ(child<QLineEdit>(&d, "editUsername")->text(), QString::fromUtf8("张三"));
  typePassword(d, "zhang-pw");
  QTest::keyClick(&d, Qt::Key_Return);
  EXPECT_EQ(opened.count(), 1);
  // No row was inserted for this account, so the login created it. It is looked up by the sid,
  // independent of how the name is written.
  EXPECT_EQ(storedPsw(platform::accountSidString("张三")), "zhang-pw");
}

TEST_F(MainDialogTest, WithoutADatabaseThePasswordLoginSendsTheUserBack) {
  std::string error;
  ASSERT_TRUE(platform::addAccount("carol", "carol-pw", false, {}, 0, &error)) << error;
  ::setenv("TESSALY_USER", "carol", 1);
  // The fixture lets go of its own database object before the file is renamed, so that it does not
  // keep working on the moved file.
  m_.db.reset();
  ASSERT_EQ(::rename((m_.folder + "/data/Velorin.db").c_str(), (m_.folder + "/data/Velorin.db.away").c_str()), 0);
  MainDialog d;
  QSignalSpy opened(&d, &MainDialog::showControlCenter);
  d.showSelf(QPoint(), QString());
  typePassword(d, "carol-pw");
  QTest::keyClick(&d, Qt::Key_Return);
  // The password is right for carol's account, so the login gets as far as saving her row. When
  // that fails, nobody may be left verified and no control centre asked for.
  EXPECT_EQ(opened.count(), 0) << "no control centre without the user's own row";
  EXPECT_FALSE(g_isVerified);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(tip(d), QString("无法保存您的账号信息，请稍后重试"));
  EXPECT_EQ(child<QLineEdit>(&d, "editPsw")->text(), QString());
}

TEST_F(MainDialogTest, TheFingerprintCallbackLogsInOnlyForAFingerOfOneToFive) {
  MainDialog d;
  QSignalSpy opened(&d, &MainDialog::showControlCenter);
  d.showSelf(QPoint(), QStringLiteral("frameFp"));
  QLabel* tipLabel = child<QLabel>(&d, "fpLoginTips");
  // Calls the callback from a thread other than the GUI's and joins it, so the calls arrive
  // strictly one after another. What they change in the window may still need the event loop,
  // hence the waits below.
  auto onWorker = [](int status, int value) {
    std::thread([=] { MainDialog::onIdentifyResult(status, value); }).join();
  };
  // Values 6 and 0 lie outside one to five. In the third call the value 1 is in range but the
  // status 5 is not one that logs in.
  onWorker(0, 6);
  onWorker(1, 0);
  onWorker(5, 1);
  // Delivers whatever the three calls may have queued, so that the zero count is not just an event
  // still waiting.
  QCoreApplication::processEvents();
  EXPECT_EQ(opened.count(), 0);
  EXPECT_FALSE(g_isVerified);

  // The negative statuses only change the tip: -1 announces that recognition is running, -2 that
  // the finger is not a registered one.
  onWorker(-1, 0);
  EXPECT_TRUE(waitUntil([&] { return tipLabel->text() == QString("指纹识别中..."); }));
  onWorker(-2, 0);
  EXPECT_TRUE(waitUntil([&] { return tipLabel->text() == QString("请您使用登记过的指纹登录"); }));
  EXPECT_EQ(opened.count(), 0);

  std::atomic<bool> done{false};
  std::thread worker([&] {
    MainDialog::onIdentifyResult(1, 2);
    done = true;
  });
  // The main thread keeps handling events until the callback has returned, and joins only then.
  // Joining at once would block the event loop, and with it any callback that needs the loop to go
  // on. The join must come before done and worker leave scope.
  EXPECT_TRUE(waitUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(waitUntil([&] { return opened.count() == 1 && !d.isVisible(); }));
  EXPECT_TRUE(g_isVerified);
}

TEST_F(MainDialogTest, TheUserIsVerifiedBeforeTheControlCentreIsAskedToShow) {
  // A second start or a tray click while the control centre comes up must find the user verified.
  struct Road {
    const char* name;
    std::function<void(MainDialog&)> login;
  } roads[] = {
      {"password",
       [this](MainDialog& d) {
         typePassword(d, "alice-pw");
         QTest::keyClick(&d, Qt::Key_Return);
       }},
      {"finger", [](MainDialog&) { std::thread([] { MainDialog::onIdentifyResult(1, 2); }).join(); }},
  };
  for (const Road& road : roads) {
    // Each road needs a fresh start: the first one leaves the flag set, and the second would then
    // pass whatever its order of steps.
    g_isVerified = false;
    MainDialog d;
    std::vector<bool> verifiedAtAsk;
    // The direct connection runs the lambda at the very moment of the signal, in the thread that
    // emits it. A queued one would run later, when the flag might have been set in the meantime,
    // and the order would go unnoticed.
    QObject::connect(
        &d, &MainDialog::showControlCenter, &d, [&](QPoint) { verifiedAtAsk.push_back(g_isVerified.load()); },
        Qt::DirectConnection);
    d.showSelf(QPoint(), QString());
    road.login(d);
    // Exactly one entry is expected, so the control centre is also asked for only once per login.
    // In the finger road the join has finished before the vector is read.
    EXPECT_EQ(verifiedAtAsk, std::vector<bool>{true}) << road.name;
    FingerPrintService::instance()->stop();
  }
}

TEST_F(MainDialogTest, ClosingBeforeAnyLoginEndsTheProgramWithZero) {
  MainDialog d;
  d.showSelf(QPoint(), QString());
  d.close();
  // The hook was called once, with code 0. The test itself runs on because the hook only records.
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(FingerPrintService::instance()->serviceMode(), kModeIdle);
}

TEST_F(MainDialogTest, ClosingAfterALoginKeepsRunningInTheTrayWithApplicationIdentification) {
  MainDialog d;
  d.showSelf(QPoint(), QString());
  // Set by hand in place of a login: the flag is what makes closing take the other road, and the
  // rest matches the test above.
  g_isVerified = true;
  d.close();
  EXPECT_TRUE(exits_.empty());
  EXPECT_FALSE(d.isVisible());
  // The service goes on working after the close, but for applications instead of the login; before
  // a login the same close leaves it idle.
  EXPECT_EQ(FingerPrintService::instance()->serviceMode(), kModeAppIdentify);
  EXPECT_TRUE(SystemTray::instance()->controlCenterIcon()->isVisible());
  EXPECT_TRUE(logged("开始恢复指纹线程"));
  // Closing the hidden window does nothing.
  d.close();
  EXPECT_TRUE(exits_.empty());
}

TEST_F(MainDialogTest, ALanguageChangeBringsBackTheUserNameAndTheMarkerTitle) {
  // The translation file is a compiled-in resource, so it must be registered before load() can
  // find it.
  initTessalyResources();
  MainDialog d;
  typePassword(d, "not-alices");
  QTest::mouseClick(child<QPushButton>(&d, "LoginBtn"), Qt::LeftButton);
  ASSERT_EQ(tip(d), QString("密码错误,请重新输入"));
  auto* translator = new QTranslator(qApp);
  ASSERT_TRUE(translator->load(":/lang/I18n_en.qm"));
  QCoreApplication::installTranslator(translator);
  // Lets the language change reach the window before its texts are checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(child<QLineEdit>(&d, "editUsername")->text(), QString("alice"));
  EXPECT_EQ(child<QLineEdit>(&d, "editUsername2")->text(), QString("alice"));
  EXPECT_EQ(d.windowTitle(), BaseDialog::markerTitle());
  EXPECT_TRUE(logged("KitWidget retranslateUi"));
  // The error line speaks the new language; once typing cleared it, a switch leaves it empty.
  EXPECT_EQ(tip(d), QString("Wrong password, please try again"));
  typePassword(d, "a");
  EXPECT_EQ(tip(d), QString());
  // The second switch goes back to the form's own texts. It must not bring back the error that
  // typing has cleared, so the tip stays empty while the button reads 登录 again.
  QCoreApplication::removeTranslator(translator);
  QCoreApplication::processEvents();
  EXPECT_EQ(tip(d), QString());
  EXPECT_EQ(child<QPushButton>(&d, "LoginBtn")->text(), QString("登录"));
}

}  // namespace

namespace {

// The login window against the simulated module: each enrollable finger of alice, pressed on the
// module, opens the control centre.
using LoginFinger = testsupport::SimFinger;

// The same test runs once for each finger in the list at the end, with the module simulated on
// USB. Here the whole way is covered: a press on the module, recognition by the service, and the
// login in the window.
class MainDialogFingerTest : public ::testing::TestWithParam<LoginFinger> {
 protected:
  void SetUp() override {
    g_isVerified = false;
    MainDialog::setExitHook([](int) {});
    // A fatal failure in SetUp skips the test body, so no finger test runs without a started
    // module; TearDown still runs.
    ASSERT_TRUE(m_.startModule());
  }
  void TearDown() override {
    // The finger is taken off first, so that the service does not shut down with one still lying
    // on the module.
    m_.sim().ok("lift");
    MainDialog::setExitHook(nullptr);
    FingerPrintService::instance()->shutdown();
  }

  testsupport::InstalledMachine m_{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
};

TEST_P(MainDialogFingerTest, TheEnrolledFingerLogsIn) {
  const LoginFinger f = GetParam();
  // Takes both the simulator and the database, with alice's sid and slot, because the module's
  // finger and the user's row have to agree on whose finger it is.
  ASSERT_TRUE(testsupport::enrolFinger(m_.sim(), *m_.db, f.name, m_.aliceSid, m_.aliceSlot, f.hand, f.finger));
  MainDialog d;
  QSignalSpy opened(&d, &MainDialog::showControlCenter);
  d.showSelf(QPoint(), QStringLiteral("frameFp"));
  FingerPrintService* service = FingerPrintService::instance();
  // The finger is placed only once the service is in login mode and this process holds the device
  // mutex, which shows that it has taken up work with the module.
  ASSERT_TRUE(waitUntil(
      [&] { return service->serviceMode() == kModeLoginIdentify && service->deviceMutex().heldInProcess(); }));
  ASSERT_TRUE(m_.sim().ok(std::string("place ") + f.name));
  // Recognition runs on the service's thread against the simulator, so this wait gets the longer
  // limit for worker steps.
  EXPECT_TRUE(waitUntil([&] { return opened.count() == 1 && !d.isVisible(); }, testsupport::kWorkerWaitMs))
      << "hand " << f.hand << " finger " << f.finger;
  EXPECT_TRUE(g_isVerified);
}

// Hand 0 is the left and 1 the right; the fingers count from 1, the thumb, to 5, the little
// finger. The name is what the simulator's place command takes, so {1, 2, "alice-right-index"}
// sends "place alice-right-index".
INSTANTIATE_TEST_SUITE_P(
    TenFingers, MainDialogFingerTest,
    ::testing::Values(LoginFinger{0, 1, "alice-left-thumb"}, LoginFinger{0, 2, "alice-left-index"},
                      LoginFinger{0, 3, "alice-left-middle"}, LoginFinger{0, 4, "alice-left-ring"},
                      LoginFinger{0, 5, "alice-left-little"}, LoginFinger{1, 1, "alice-right-thumb"},
                      LoginFinger{1, 2, "alice-right-index"}, LoginFinger{1, 3, "alice-right-middle"},
                      LoginFinger{1, 4, "alice-right-ring"}, LoginFinger{1, 5, "alice-right-little"}),
    [](const ::testing::TestParamInfo<LoginFinger>& info) { return testsupport::simFingerLabel(info.param); });

}  // namespace
