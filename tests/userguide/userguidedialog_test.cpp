// The first-use guide on an installed machine (the real enciphered database, the settings file,
// the machine's accounts and sessions) against the simulated module on USB, with real widgets on
// the offscreen platform; the unlock screen is the logon host run as a process with the
// credential provider loaded.
#include "app/dialogs/userguidedialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/newdevicedialog.h"
#include "app/kit/kitmessagebox.h"
#include "app/kit/kovapushbutton.h"
#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "app/services/settingsstore.h"
#include "platform/accounts.h"
#include "platform/clock.h"
#include "platform/machinelog.h"
#include "platform/paths.h"
#include "platform/sessionnotify.h"
#include "tests/credprov/credprov_fixture.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/support/qt_log.h"
#include "tests/support/qt_modal.h"
#include "tests/support/qt_wait.h"
#include "touchlink/touchlink.h"

namespace {

const char kAlicePw[] = "al1ce-Guide;pw";
const char kWidePw[] = "ä汉字✓";

const QString kWaiting = "border-image: url(:/kovaImages/cfgFp26.fw.png);background-color: #FFD42D;";
const QString kDone = "border-image: url(:/kovaImages/cfgFpOK.fw.png);background-color: #FFD42D;";

// Runs its function when it goes, also when a failed assertion leaves the test early.
struct Finally {
  std::function<void()> run;
  ~Finally() { run(); }
};

// Processes events until the condition holds; false on time-out.
using testsupport::readPage;

using testsupport::moduleCount;

using testsupport::child;
QString labelText(QWidget* d, const char* name) { return child<QLabel>(d, name)->text(); }
QString tip(QWidget* d) { return labelText(d, "enrollTip"); }
QString tips(QWidget* d) { return labelText(d, "validateTips"); }
QString mark(QWidget* d, int n) { return child<QLabel>(d, QString("labelFp%1").arg(n))->styleSheet(); }

// The page in view: the one frame the guide placed inside itself (the others are off the dialog).
QString shownPage(QWidget* d) {
  QString shown;
  for (const char* name : {"frameGuide1", "frameGuide2", "frameGuide3", "frameRegSucc", "frameLoginSucc"}) {
    QFrame* f = child<QFrame>(d, name);
    if (f && f->x() >= 0 && f->y() >= 0) shown += name;
  }
  return shown;
}

class UserGuideTest : public ::testing::Test {
 protected:
  // The password alice's account has; a test may ask for another one before SetUp.
  virtual std::string alicePassword() const { return kAlicePw; }

  void SetUp() override {
    ASSERT_EQ(m_.status, 0) << m_.output;
    ::setenv("TESSALY_PROGRAM_DIR", folder_.c_str(), 1);
    std::string error;
    ASSERT_TRUE(platform::addAccount("alice", alicePassword(), false, {"Administrators"}, 0, &error)) << error;
    ASSERT_TRUE(platform::addAccount("bob", "bob-pw", false, {}, 0, &error)) << error;
    ::setenv("TESSALY_USER", "alice", 1);
    ASSERT_TRUE(platform::setConsoleSessionUser("alice"));
    aliceSid_ = platform::accountSidString("alice");
    bobSid_ = platform::accountSidString("bob");
    db_ = std::make_unique<DbHelper>(folder_ + "/data/Velorin.db");
    ASSERT_TRUE(db_->isOpen()) << db_->openError();
    // Bob came first: slot 0 is his. Alice has no row yet.
    ASSERT_TRUE(testsupport::addUserRow(*db_, "bob", "bob-pw"));
    ASSERT_EQ(db_->userBySid(bobSid_).userIndex, 0);

    ASSERT_TRUE(m_.startModule());
    service_ = FingerPrintService::instance();
    UserGuideDialog::setExitHook([this](int code) { exitCodes_.push_back(code); });
    log_.emplace();
  }

  void TearDown() override {
    log_.reset();
    UserGuideDialog::setExitHook({});
    FingerPrintService::instance()->shutdown();
    KOVA_Uninitialize();
    ::unsetenv("TESSALY_USER");
    ::unsetenv("TESSALY_PROGRAM_DIR");
  }

  std::string storedPassword(const std::string& sid) {
    return testsupport::RawDb(folder_ + "/data/Velorin.db").psw(sid);
  }
  void sql(const std::string& statement) { testsupport::RawDb(folder_ + "/data/Velorin.db").db.exec(statement); }

  // Enrols a finger straight through the SDK and stores its template for the user.
  std::string enrol(const std::string& fingerName, const std::string& sid, int slot, int hand, int fingerNo) {
    std::string tmpl;
    EXPECT_TRUE(testsupport::enrolFinger(sim_, *db_, fingerName, sid, slot, hand, fingerNo, &tmpl));
    return tmpl;
  }

  void validate(UserGuideDialog* d, const QString& password) {
    child<QLineEdit>(d, "editPsw")->setText(password);
    child<QPushButton>(d, "validatePswBtn")->click();
  }

  // The finger's menu action, as the user picks it from the button's menu.
  void chooseFinger(UserGuideDialog* d, const QString& frame) {
    QAction* action = d->findChild<QAction*>("menuRe#" + frame);
    ASSERT_NE(action, nullptr) << frame.toStdString();
    action->trigger();
  }

  // One press: waits for it to be asked for, lays the finger on, waits for the capture, lifts.
  void press(UserGuideDialog* d, const QString& asked, const std::string& fingerName) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return tip(d) == asked; }, testsupport::kWorkerWaitMs))
        << asked.toStdString() << " / " << tip(d).toStdString();
    ASSERT_TRUE(sim_.ok("place " + fingerName));
    ASSERT_TRUE(testsupport::waitUntil([&] { return tip(d) == QString("请离开手指"); }, testsupport::kWorkerWaitMs))
        << tip(d).toStdString();
    ASSERT_TRUE(sim_.ok("lift"));
  }

  void threePresses(UserGuideDialog* d, const std::string& fingerName) {
    press(d, "第一次录入，请按手指", fingerName);
    press(d, "第二次录入，请按手指", fingerName);
    press(d, "第三次录入，请按手指", fingerName);
  }

  bool waitForWorkerGone(int timeoutMs = 10000) { return testsupport::waitForWorkerGone(*service_, timeoutMs); }

  void expectNoPasswordInMessages(const std::string& password) {
    for (const QString& m : testsupport::LogCapture::lines())
      EXPECT_FALSE(m.contains(QString::fromStdString(password))) << m.toStdString();
  }

  // Installed without the shared users: this guide's users differ (bob first, alice without a row).
  testsupport::InstalledMachine m_{testsupport::Install().simulator(testsupport::ModsimLinks().usb())};
  testsupport::TempMachine& machine_ = m_.machine;
  testsupport::Modsim& sim_ = m_.sim();
  std::string folder_ = m_.folder, aliceSid_, bobSid_;
  std::unique_ptr<DbHelper> db_;
  FingerPrintService* service_ = nullptr;
  std::vector<int> exitCodes_;
  // Every message of the program, to look for passwords in.
  std::optional<testsupport::LogCapture> log_;
};

TEST_F(UserGuideTest, TheFormAsConstructed) {
  UserGuideDialog d;
  EXPECT_EQ(d.windowTitle(), BaseDialog::markerTitle());
  EXPECT_EQ(d.objectName(), QString("KitWidget"));
  EXPECT_EQ(d.size(), QSize(720, 520));
  EXPECT_EQ(shownPage(&d), QString("frameGuide1"));
  EXPECT_EQ(child<QLineEdit>(&d, "editUsername")->text(), QString("alice"));
  QLineEdit* psw = child<QLineEdit>(&d, "editPsw");
  EXPECT_EQ(psw->echoMode(), QLineEdit::Password);
  EXPECT_EQ(psw->placeholderText(), QString("请输入电脑登录密码"));
  EXPECT_FALSE(psw->testAttribute(Qt::WA_InputMethodEnabled));
  EXPECT_EQ(child<QPushButton>(&d, "validatePswBtn")->cursor().shape(), Qt::PointingHandCursor);
  ASSERT_NE(d.enrollMovie(), nullptr);
  EXPECT_EQ(d.enrollMovie()->fileName(), QString(":/kovaImages/enroll-first.gif"));
  EXPECT_TRUE(d.enrollMovie()->isValid());
  for (const char* png : {":/kovaImages/user.fw.png", ":/kovaImages/psw.fw.png", ":/kovaImages/leftHand.fw.png",
                          ":/kovaImages/rightHand.fw.png", ":/kovaImages/cfgFp.fw.png", ":/kovaImages/Velorin.png",
                          ":/kovaImages/enrollBg.fw.png", ":/kovaImages/cfgFp26.fw.png", ":/kovaImages/cfgFpOK.fw.png"})
    EXPECT_FALSE(QPixmap(png).isNull()) << png;
  EXPECT_EQ(QPixmap(":/kovaImages/leftHand.fw.png").size(), QSize(269, 300));

  // Ten finger buttons, one in each finger frame, each with its one enrol action.
  int buttons = 0;
  for (const char* hand : {"L", "R"}) {
    for (int f = 1; f <= 5; ++f) {
      const QString frame = QString("frameFp_%1_%2").arg(hand).arg(f);
      QPushButton* b = child<QPushButton>(&d, "btn#" + frame);
      if (!b) continue;
      ++buttons;
      EXPECT_EQ(b->parentWidget()->objectName(), frame);
      EXPECT_EQ(b->text(), QString("未启用"));
      EXPECT_EQ(b->size(), QSize(66, 36));
      EXPECT_EQ(b->font().family(), QString("微软雅黑"));
      EXPECT_EQ(b->font().pointSize(), 8);
      EXPECT_TRUE(b->styleSheet().contains("cfgFp.fw.png")) << b->styleSheet().toStdString();
      EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
      EXPECT_TRUE(b->hasMouseTracking());
      ASSERT_NE(b->menu(), nullptr);
      ASSERT_EQ(b->menu()->actions().size(), 1);
      EXPECT_EQ(b->menu()->actions()[0]->objectName(), "menuRe#" + frame);
      EXPECT_EQ(b->menu()->actions()[0]->text(), QString("登记指纹"));
      EXPECT_EQ(b->menu()->styleSheet(), QString("font-size:12px"));
    }
  }
  EXPECT_EQ(buttons, 10);
  EXPECT_EQ(service_->serviceMode(), kModeIdle) << "construction alone starts nothing";
}

// The menu arrow: a button with the style drawn with and without its menu looks the same when
// the arrow is hidden.
QImage drawnButton(const QString& style, bool withMenu) {
  KovaPushButton b;
  b.setFixedSize(66, 36);
  b.setText("未启用");
  b.setStyleSheet(style);
  QMenu menu;
  menu.addAction("登记指纹");
  if (withMenu) b.setMenu(&menu);
  b.ensurePolished();
  QImage img = b.grab().toImage();
  b.setMenu(nullptr);
  return img;
}

TEST_F(UserGuideTest, TheEnrolmentStepSitsAsItsFormGivesIt) {
  UserGuideDialog d;
  const struct {
    const char* name;
    QRect geometry;
  } cases[] = {{"frameEnrolling", {190, 80, 332, 361}},
               {"enrollGif", {60, 90, 213, 147}},
               {"labelFp1", {100, 230, 26, 26}},
               {"labelFp2", {150, 230, 26, 26}},
               {"labelFp3", {200, 230, 26, 26}}};
  for (const auto& c : cases) EXPECT_EQ(child<QWidget>(&d, c.name)->geometry(), c.geometry) << c.name;
}

TEST_F(UserGuideTest, TheAnimationGoesWithTheWindow) {
  QPointer<QMovie> movie;
  {
    UserGuideDialog d;
    movie = d.enrollMovie();
    ASSERT_FALSE(movie.isNull());
  }
  EXPECT_TRUE(movie.isNull()) << "the guide's animation outlived the guide";
}

TEST_F(UserGuideTest, TheFingerButtonsDrawNoMenuArrow) {
  UserGuideDialog d;
  QPushButton* b = child<QPushButton>(&d, "btn#frameFp_L_2");
  ASSERT_NE(b, nullptr);
  const QString style = b->styleSheet();
  for (const char* part : {"background-image: url(:/kovaImages/cfgFp.fw.png);", "background-repeat: none;",
                           "border:1px silid red;text-align:left;", "background-color: rgba(255, 255, 255, 0);"})
    EXPECT_TRUE(style.contains(part)) << part;
  EXPECT_EQ(drawnButton(style, true), drawnButton(style, false)) << "the menu arrow is drawn";
  // The comparison sees an arrow: the rule nested inside the declarations is dropped by Qt.
  const QString nested =
      "background-image: url(:/kovaImages/cfgFp.fw.png); background-repeat: none; border:1px silid red;"
      "text-align:left; background-color: rgba(255, 255, 255, 0); QPushButton::menu-indicator{image:none;};";
  EXPECT_NE(drawnButton(nested, true), drawnButton(nested, false));
}

TEST_F(UserGuideTest, TheGuideFromPasswordToTheDonePageThenLockAndUnlockByFinger) {
  UserGuideDialog d;
  d.show();

  // Step 1: no password, a wrong one, then the account's.
  validate(&d, "");
  EXPECT_EQ(tips(&d), QString("请输入当前电脑账号密码。"));
  validate(&d, "not-the-password");
  EXPECT_EQ(tips(&d), QString("密码错误,请重新输入"));
  EXPECT_EQ(shownPage(&d), QString("frameGuide1"));
  EXPECT_FALSE(db_->userExists(aliceSid_));
  validate(&d, kAlicePw);
  EXPECT_EQ(shownPage(&d), QString("frameGuide2"));
  ASSERT_TRUE(db_->userExists(aliceSid_));
  const UserRecord alice = db_->userBySid(aliceSid_);
  EXPECT_EQ(alice.account, "alice");
  EXPECT_NE(alice.userIndex, 0);
  EXPECT_TRUE(db_->isFpLoginOn(aliceSid_));
  EXPECT_EQ(storedPassword(aliceSid_), kAlicePw);
  EXPECT_EQ(child<QLineEdit>(&d, "editPsw")->text(), QString(kAlicePw)) << "the field keeps its text";

  // Step 2: the right index finger.
  chooseFinger(&d, "frameFp_R_2");
  EXPECT_EQ(shownPage(&d), QString("frameGuide3"));
  EXPECT_EQ(labelText(&d, "fingerName"), QString("右手食指"));
  const int page = FingerPrintService::templateIdOf(alice.userIndex, 1, 2);
  EXPECT_EQ(service_->curEnrollingId(), page);

  // Step 3: three presses, each shown.
  press(&d, "第一次录入，请按手指", "alice-right-index");
  EXPECT_EQ(mark(&d, 1), kWaiting);
  EXPECT_EQ(d.enrollMovie()->fileName(), QString(":/kovaImages/enroll-first.gif"));
  press(&d, "第二次录入，请按手指", "alice-right-index");
  EXPECT_EQ(mark(&d, 1), kDone);
  EXPECT_EQ(mark(&d, 2), kWaiting);
  EXPECT_EQ(d.enrollMovie()->fileName(), QString(":/kovaImages/enroll-second.gif"));
  press(&d, "第三次录入，请按手指", "alice-right-index");
  EXPECT_EQ(mark(&d, 2), kDone);
  EXPECT_EQ(mark(&d, 3), kWaiting);
  EXPECT_EQ(d.enrollMovie()->fileName(), QString(":/kovaImages/enroll-third.gif"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownPage(&d) == "frameRegSucc"; }, testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  EXPECT_EQ(tip(&d), QString("指纹注册成功！"));
  EXPECT_EQ(mark(&d, 3), kDone);
  EXPECT_EQ(d.enrollMovie()->fileName(), QString(":/kovaImages/enroll-succ.gif"));
  EXPECT_TRUE(SettingsStore::instance()->userGuideDone());
  ASSERT_TRUE(waitForWorkerGone());
  const Finger stored = db_->templateOf(aliceSid_, 1, 2);
  EXPECT_EQ(stored.fpTemp.size(), 512u);
  EXPECT_EQ(readPage(page), stored.fpTemp);
  EXPECT_EQ(db_->fingerprintCount(), 1);

  // "现在试试指纹登录电脑": the session is locked and its windows are told.
  std::mutex lock;
  std::vector<platform::WindowMessage> received;
  auto receiver = platform::SessionNotifyReceiver::open([&](const platform::WindowMessage& m) {
    std::lock_guard<std::mutex> guard(lock);
    received.push_back(m);
  });
  ASSERT_NE(receiver, nullptr);
  child<QPushButton>(&d, "registerBtn_5")->click();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return !received.empty();
      },
      testsupport::kWorkerWaitMs));
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(received[0].message, platform::WM_WTSSESSION_CHANGE);
    EXPECT_EQ(received[0].wParam, static_cast<uint64_t>(platform::WTS_SESSION_LOCK));
    EXPECT_EQ(received[0].lParam, platform::currentSessionId());
  }
  const std::vector<std::string> lockLog = platform::readMachineLog("workstation");
  ASSERT_EQ(lockLog.size(), 1u);
  EXPECT_EQ(lockLog[0],
            "lock pid=" + std::to_string(::getpid()) + " session=" + std::to_string(platform::currentSessionId()));
  bool sessionLine = false;
  for (const std::string& l : platform::readMachineLog("session"))
    sessionLine |= l.find("msg=0x02B1 wparam=7 ") != std::string::npos;
  EXPECT_TRUE(sessionLine);
  EXPECT_EQ(shownPage(&d), QString("frameRegSucc")) << "the guide stays on its page";

  // The unlock screen: the finger just enrolled unlocks the session with the stored password.
  KOVA_Uninitialize();
  ASSERT_TRUE(sim_.ok("place alice-right-index"));
  credtest::HostRun host = credtest::runHost({"--scenario", "unlock", "--wait-ms", "15000", "--no-password"}, "");
  EXPECT_EQ(host.status, 0) << host.all();
  EXPECT_EQ(host.outcome(), "{\"event\":\"outcome\",\"result\":\"unlock\",\"user\":\"alice\",\"by\":\"fingerprint\"}")
      << host.all();
  sim_.ok("lift");
  EXPECT_EQ(host.all().find(kAlicePw), std::string::npos);
  expectNoPasswordInMessages(kAlicePw);
}

TEST_F(UserGuideTest, AnAccountWithoutAPasswordGetsTheFirstHintAndNoRow) {
  ASSERT_TRUE(platform::setAccountPassword("alice", ""));
  UserGuideDialog d;
  validate(&d, "");
  EXPECT_EQ(tips(&d), QString("您还未使用密码来进入电脑，请先设置。此处使用与电脑相同的账号和密码。"));
  EXPECT_EQ(shownPage(&d), QString("frameGuide1"));
  EXPECT_FALSE(db_->userExists(aliceSid_));
}

class WidePasswordGuideTest : public UserGuideTest {
 protected:
  std::string alicePassword() const override { return kWidePw; }
};

TEST_F(WidePasswordGuideTest, APasswordBeyondTheCodePageIsAcceptedAndStoredAsUtf8) {
  UserGuideDialog d;
  validate(&d, QString::fromUtf8(kWidePw));
  EXPECT_EQ(tips(&d), QString());
  EXPECT_EQ(shownPage(&d), QString("frameGuide2"));
  // "ä汉字✓" as UTF-8: c3 a4, e6 b1 89, e5 ad 97, e2 9c 93.
  const std::string expected("\xC3\xA4\xE6\xB1\x89\xE5\xAD\x97\xE2\x9C\x93");
  EXPECT_EQ(storedPassword(aliceSid_), expected);
  expectNoPasswordInMessages(kWidePw);
}

TEST_F(UserGuideTest, AnExistingRowGetsThePasswordJustChecked) {
  ASSERT_TRUE(testsupport::addUserRow(*db_, "alice", "an-earlier-password"));
  const int slot = db_->userBySid(aliceSid_).userIndex;
  UserGuideDialog d;
  validate(&d, "wrong");
  EXPECT_EQ(storedPassword(aliceSid_), "an-earlier-password") << "a refused password is not stored";
  validate(&d, kAlicePw);
  EXPECT_EQ(shownPage(&d), QString("frameGuide2"));
  EXPECT_EQ(storedPassword(aliceSid_), kAlicePw);
  EXPECT_EQ(db_->userBySid(aliceSid_).userIndex, slot) << "the row keeps its slot";
}

TEST_F(UserGuideTest, AnotherAccountsPasswordIsNotRecordedForTheCurrentUser) {
  UserGuideDialog d;
  child<QLineEdit>(&d, "editUsername")->setText("bob");
  validate(&d, "bob-pw");
  EXPECT_EQ(tips(&d), QString("请输入当前电脑账号密码。"));
  EXPECT_EQ(shownPage(&d), QString("frameGuide1"));
  EXPECT_FALSE(db_->userExists(aliceSid_));
  EXPECT_EQ(storedPassword(bobSid_), "bob-pw");
}

TEST_F(UserGuideTest, WithoutARowTheGuideNeverEnrolsOnSlotZerosPage) {
  // Bob's right index finger lies on slot 0's page.
  const std::string bobs = enrol("bob-right-index", bobSid_, 0, 1, 2);
  const int bobPage = FingerPrintService::templateIdOf(0, 1, 2);
  sql("create trigger refuse_users before insert on ComputerUser begin select raise(abort, 'refused'); end;");
  UserGuideDialog d;
  validate(&d, kAlicePw);
  EXPECT_EQ(shownPage(&d), QString("frameGuide2")) << "a failed insert is not reported at step 1";
  EXPECT_FALSE(db_->userExists(aliceSid_));

  chooseFinger(&d, "frameFp_R_2");
  EXPECT_EQ(shownPage(&d), QString("frameGuide1")) << "back to the password";
  EXPECT_EQ(tips(&d), QString("账号信息未能保存，请重新验证电脑密码。"));
  EXPECT_EQ(service_->serviceMode(), kModeIdle) << "no enrolment started";
  ASSERT_TRUE(waitForWorkerGone());
  EXPECT_EQ(readPage(bobPage), bobs) << "bob's template was deleted";

  // With the database writable again, step 1 writes the row and the enrolment gets its own page.
  sql("drop trigger refuse_users;");
  validate(&d, kAlicePw);
  ASSERT_TRUE(db_->userExists(aliceSid_));
  chooseFinger(&d, "frameFp_R_2");
  EXPECT_EQ(shownPage(&d), QString("frameGuide3"));
  EXPECT_EQ(service_->curEnrollingId(), FingerPrintService::templateIdOf(db_->userBySid(aliceSid_).userIndex, 1, 2));
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第一次录入，请按手指"); }, testsupport::kWorkerWaitMs));
  child<QPushButton>(&d, "cancelEnrollBtn")->click();
  ASSERT_TRUE(waitForWorkerGone());
  EXPECT_EQ(readPage(bobPage), bobs);
}

// A module without an identifier, on a machine whose database records none, is a new module: the
// guide's enrolment waits for its take-over, then goes on with the finger chosen.
TEST_F(UserGuideTest, ABlankModuleOnAMachineWithoutAModuleIsTakenOverBeforeTheGuideEnrols) {
  sql("delete from Devices;");
  ASSERT_EQ(KOVA_WriteModuleUID("", 0), 0);
  NewDeviceDialog::setTrayHook([] {});
  NewDeviceDialog newDevice(nullptr, service_);
  newDevice.attachToService();
  UserGuideDialog d;
  d.show();
  validate(&d, kAlicePw);
  chooseFinger(&d, "frameFp_R_2");
  ASSERT_TRUE(testsupport::waitUntil([&] { return newDevice.isVisible(); }, testsupport::kWorkerWaitMs))
      << "the guide shows " << tip(&d).toStdString();
  EXPECT_EQ(moduleCount(), 0) << "a page of the blank module was written before its take-over";
  ASSERT_TRUE(testsupport::waitUntil([&] { return !service_->deviceMutex().heldInProcess(); }));
  child<QPushButton>(&newDevice, "btnUseNewDev")->click();
  threePresses(&d, "alice-right-index");
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownPage(&d) == "frameRegSucc"; }, testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  ASSERT_TRUE(waitForWorkerGone());
  const std::string uid = db_->deviceUid();
  EXPECT_EQ(uid.rfind("TSLY", 0), 0u) << uid;
  EXPECT_EQ(sim_.control("uid"), "ok " + uid);
  const std::string stored = db_->templateOf(aliceSid_, 1, 2).fpTemp;
  EXPECT_EQ(stored.size(), 512u);
  EXPECT_EQ(readPage(FingerPrintService::templateIdOf(db_->userBySid(aliceSid_).userIndex, 1, 2)), stored);
  NewDeviceDialog::setTrayHook({});
}

TEST_F(UserGuideTest, ItsLogLinesAndThoseOfItsFramesCarryTheirFileLineAndFunction) {
  sql("create trigger refuse_users before insert on ComputerUser begin select raise(abort, 'refused'); end;");
  UserGuideDialog d;
  validate(&d, kAlicePw);
  chooseFinger(&d, "frameFp_R_2");
  const struct {
    const char* message;
    const char* place;
  } cases[] = {{"the current user has no database row", "userguidedialog\\.cpp:[1-9][0-9]* .*fpMenuClicked.*: "},
               {"frame shown: UserGuideDialog frameGuide1", "basedialog\\.cpp:[1-9][0-9]* .*showFrame.*: "}};
  for (const auto& c : cases) {
    const QStringList lines = testsupport::LogCapture::placedLines().filter(c.message);
    ASSERT_FALSE(lines.isEmpty()) << c.message;
    EXPECT_TRUE(QRegularExpression(c.place).match(lines.last()).hasMatch()) << lines.last().toStdString();
  }
}

TEST_F(UserGuideTest, AFailedStoreIsReportedAndNothingIsKeptHalfway) {
  UserGuideDialog d;
  validate(&d, kAlicePw);
  const int page = FingerPrintService::templateIdOf(db_->userBySid(aliceSid_).userIndex, 0, 2);
  sql("create trigger refuse_templates before insert on UserFingerprint begin select raise(abort, 'full'); end;");
  chooseFinger(&d, "frameFp_L_2");
  threePresses(&d, "alice-left-index");
  ASSERT_TRUE(testsupport::waitUntil([&] { return tip(&d) == QString("指纹未能保存，请点击“取消”后重新登记。"); },
                                     testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  ASSERT_TRUE(waitForWorkerGone());
  testsupport::waitUntil([] { return false; }, 300);  // any late signal would have come by now
  EXPECT_EQ(shownPage(&d), QString("frameGuide3")) << "no done page after a failed store";
  EXPECT_FALSE(SettingsStore::instance()->userGuideDone());
  EXPECT_EQ(db_->fingerprintCount(), 0);
  EXPECT_EQ(readPage(page), std::string()) << "the module keeps a template the database does not know";
  EXPECT_EQ(moduleCount(), 0);

  // Once the store works again, the finger can be enrolled from the choice of fingers.
  sql("drop trigger refuse_templates;");
  child<QPushButton>(&d, "cancelEnrollBtn")->click();
  EXPECT_EQ(shownPage(&d), QString("frameGuide2"));
  chooseFinger(&d, "frameFp_L_2");
  threePresses(&d, "alice-left-index");
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownPage(&d) == "frameRegSucc"; }, testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  EXPECT_TRUE(SettingsStore::instance()->userGuideDone());
  EXPECT_EQ(db_->templateOf(aliceSid_, 0, 2).fpTemp.size(), 512u);
}

TEST_F(UserGuideTest, AStoredEventAfterCancelIsNotSavedUnderTheNextFinger) {
  UserGuideDialog d;
  validate(&d, kAlicePw);
  chooseFinger(&d, "frameFp_L_2");
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第一次录入，请按手指"); }, testsupport::kWorkerWaitMs));
  // The module's stored event of the left index finger arrives, and while its callback waits the
  // user cancels and chooses the right middle finger.
  std::atomic<bool> returned{false};
  std::thread late([&] {
    UserGuideDialog::onEnrollEvent(KOVA_EVENT_STORED, -1);
    returned = true;
  });
  Finally joinLate{[&] {
    if (late.joinable()) late.join();
  }};
  ASSERT_TRUE(testsupport::waitUntil([&] { return tip(&d) == QString("指纹注册成功！"); }, testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  child<QPushButton>(&d, "cancelEnrollBtn")->click();
  chooseFinger(&d, "frameFp_R_3");
  EXPECT_EQ(shownPage(&d), QString("frameGuide3"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return returned.load(); }, testsupport::kWorkerWaitMs));
  late.join();
  testsupport::waitUntil([] { return false; }, 300);
  EXPECT_EQ(shownPage(&d), QString("frameGuide3")) << "the cancelled enrolment was taken as done";
  EXPECT_FALSE(SettingsStore::instance()->userGuideDone());
  EXPECT_EQ(db_->fingerprintCount(), 0);
  EXPECT_EQ(d.enrollFinger(), 3);
  // The right middle finger's own enrolment goes on.
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第一次录入，请按手指"); }, testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  child<QPushButton>(&d, "cancelEnrollBtn")->click();
  ASSERT_TRUE(waitForWorkerGone());
  EXPECT_EQ(db_->fingerprintCount(), 0);
  EXPECT_EQ(moduleCount(), 0);
}

TEST_F(UserGuideTest, ClosingWhileThePressIsStoredWaitsForNothingAndKeepsNoFinger) {
  UserGuideDialog d;
  d.show();
  validate(&d, kAlicePw);
  const int page = FingerPrintService::templateIdOf(db_->userBySid(aliceSid_).userIndex, 0, 2);
  chooseFinger(&d, "frameFp_L_2");
  press(&d, "第一次录入，请按手指", "alice-left-index");
  press(&d, "第二次录入，请按手指", "alice-left-index");
  // Another connection holds the database: the store of the third press waits for it.
  testsupport::RawDb holder(folder_ + "/data/Velorin.db");
  holder.db.exec("BEGIN EXCLUSIVE");
  press(&d, "第三次录入，请按手指", "alice-left-index");
  auto logged = [](const char* needle) { return !testsupport::LogCapture::lines().filter(needle).isEmpty(); };
  ASSERT_TRUE(testsupport::waitUntil([&] { return logged("storing the template"); }, testsupport::kWorkerWaitMs));
  d.close();
  EXPECT_EQ(exitCodes_, std::vector<int>{0});
  EXPECT_FALSE(logged("template saved") || logged("not kept")) << "closing waited for the store";
  holder.db.exec("ROLLBACK");
  ASSERT_TRUE(testsupport::waitUntil([&] { return logged("not kept"); }, testsupport::kWorkerWaitMs));
  ASSERT_TRUE(waitForWorkerGone());
  QApplication::processEvents();
  EXPECT_FALSE(SettingsStore::instance()->userGuideDone());
  EXPECT_EQ(db_->fingerprintCount(), 0);
  EXPECT_EQ(readPage(page), std::string());
  EXPECT_EQ(moduleCount(), 0);
}

// Another program holds the module: the service's workers wait for it and report nothing, and
// threads of the test play the enrol workers.
TEST_F(UserGuideTest, AWorkerOfACancelledEnrolmentReachesNothingLater) {
  const std::string ready = machine_.path("holder.ready"), release = machine_.path("holder.release");
  testsupport::ChildProcess holder;
  ASSERT_TRUE(holder.start(testsupport::toolPath("service_mutex_holder"), {kDeviceMutexName, ready, release}));
  ASSERT_TRUE(testsupport::waitUntil([&] { return ::access(ready.c_str(), F_OK) == 0; }, testsupport::kWorkerWaitMs));
  UserGuideDialog d;
  validate(&d, kAlicePw);
  chooseFinger(&d, "frameFp_L_2");

  std::atomic<bool> go{false}, done{false};
  std::thread first([&] {
    UserGuideDialog::onEnrollEvent(KOVA_EVENT_PRESS1, -1);
    while (!go) platform::sleepMs(5);
    // The module's stored event, from the worker of the cancelled enrolment.
    UserGuideDialog::onEnrollEvent(KOVA_EVENT_STORED, -1);
    done = true;
  });
  // A store that waits for the held module would wait for good: the module is let go first.
  Finally letGo{[&] {
    { std::ofstream(release.c_str()) << "go\n"; }
    go = true;
    if (first.joinable()) first.join();
  }};
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第一次录入，请按手指"); }, testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  child<QPushButton>(&d, "cancelEnrollBtn")->click();
  chooseFinger(&d, "frameFp_R_3");
  EXPECT_EQ(tip(&d), QString("正在准备指纹仪..."));
  go = true;
  ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 5000))
      << "the cancelled enrolment's store waits for the module";
  first.join();
  testsupport::waitUntil([] { return false; }, 300);
  EXPECT_EQ(tip(&d), QString("正在准备指纹仪...")) << "the cancelled enrolment's event was shown";
  EXPECT_EQ(shownPage(&d), QString("frameGuide3"));
  EXPECT_FALSE(SettingsStore::instance()->userGuideDone());
  EXPECT_EQ(db_->fingerprintCount(), 0);

  // The new enrolment's own worker is heard.
  std::thread second([] { UserGuideDialog::onEnrollEvent(KOVA_EVENT_PRESS2, -1); });
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第二次录入，请按手指"); }, testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  second.join();
  child<QPushButton>(&d, "cancelEnrollBtn")->click();
  { std::ofstream(release.c_str()) << "go\n"; }
  EXPECT_EQ(holder.wait(10000), 0);
  ASSERT_TRUE(waitForWorkerGone());
  EXPECT_EQ(db_->fingerprintCount(), 0);
}

TEST_F(UserGuideTest, ChoosingAnotherFingerAfterCancelEnrolsThatFinger) {
  UserGuideDialog d;
  validate(&d, kAlicePw);
  chooseFinger(&d, "frameFp_L_1");
  press(&d, "第一次录入，请按手指", "alice-left-thumb");
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第二次录入，请按手指"); }, testsupport::kWorkerWaitMs));
  child<QPushButton>(&d, "cancelEnrollBtn")->click();
  EXPECT_EQ(shownPage(&d), QString("frameGuide2"));
  chooseFinger(&d, "frameFp_R_5");
  EXPECT_EQ(tip(&d), QString("正在准备指纹仪...")) << "the new enrolment starts from its first step";
  EXPECT_EQ(mark(&d, 1), kWaiting);
  threePresses(&d, "alice-right-little");
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownPage(&d) == "frameRegSucc"; }, testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  ASSERT_TRUE(waitForWorkerGone());
  EXPECT_EQ(db_->templateOf(aliceSid_, 0, 1).handNo, -1) << "the cancelled finger was stored";
  EXPECT_EQ(db_->templateOf(aliceSid_, 1, 5).fpTemp.size(), 512u);
  EXPECT_EQ(moduleCount(), 1);
}

TEST_F(UserGuideTest, AFingerOfAnotherAccountIsRefusedWithThatAccountsName) {
  enrol("bob-thumb", bobSid_, 0, 0, 1);
  UserGuideDialog d;
  d.show();
  validate(&d, kAlicePw);
  chooseFinger(&d, "frameFp_L_3");
  QString boxText;
  testsupport::WhenShown<KitMessageBox> watch(
      [&](KitMessageBox* box) {
        for (QLabel* l : box->findChildren<QLabel*>())
          if (l->text().contains("不能重复登记")) boxText = l->text();
        testsupport::clickButton(box, "btnOk");
      },
      testsupport::Watch().everyTime());
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第一次录入，请按手指"); }, testsupport::kWorkerWaitMs));
  ASSERT_TRUE(sim_.ok("place bob-thumb"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !boxText.isEmpty(); }, testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  EXPECT_EQ(boxText, QString("该指纹已登记在账号bob的左手拇指，不能重复登记。"));
  ASSERT_TRUE(sim_.ok("lift"));
  watch.stop();
  child<QPushButton>(&d, "cancelEnrollBtn")->click();
  ASSERT_TRUE(waitForWorkerGone());
  EXPECT_EQ(db_->templateOf(aliceSid_, 0, 3).handNo, -1) << "nothing stored for the duplicate";
  EXPECT_EQ(db_->fingerprintCount(), 1);
}

TEST_F(UserGuideTest, AnActionNameWithFewerThanThreePartsIsIgnored) {
  UserGuideDialog d;
  validate(&d, kAlicePw);
  QAction odd("odd", &d);
  odd.setObjectName("menuRe#frameFp");
  QObject::connect(&odd, &QAction::triggered, &d, &UserGuideDialog::fpMenuClicked);
  odd.trigger();
  EXPECT_EQ(shownPage(&d), QString("frameGuide2"));
  EXPECT_EQ(d.enrollFinger(), 0);
  EXPECT_EQ(service_->serviceMode(), kModeIdle);
}

TEST_F(UserGuideTest, ALanguageChangeBringsBackTheAccountTheFingerAndTheMarkerTitle) {
  UserGuideDialog d;
  validate(&d, kAlicePw);
  chooseFinger(&d, "frameFp_R_1");
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第一次录入，请按手指"); }, testsupport::kWorkerWaitMs));
  testsupport::LogCapture::clear();
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(&d, &change);
  EXPECT_EQ(child<QLineEdit>(&d, "editUsername")->text(), QString("alice"));
  EXPECT_EQ(labelText(&d, "fingerName"), QString("右手拇指"));
  // The tip set from code stays; the form's own would say the sensor is being prepared.
  EXPECT_EQ(tip(&d), QString("第一次录入，请按手指"));
  EXPECT_EQ(d.windowTitle(), BaseDialog::markerTitle());
  EXPECT_EQ(labelText(&d, "label_17"), QString("登记成功！"));
  EXPECT_EQ(child<QPushButton>(&d, "btn#frameFp_L_4")->text(), QString("未启用"));
  const QStringList lines = testsupport::LogCapture::lines();
  EXPECT_TRUE(lines.contains("KitWidget retranslateUi")) << lines.join("|").toStdString();
  child<QPushButton>(&d, "cancelEnrollBtn")->click();
  ASSERT_TRUE(waitForWorkerGone());
}

TEST_F(UserGuideTest, ExploringMoreHidesTheGuideAndAsksForTheLoginWindow) {
  UserGuideDialog d;
  d.show();
  d.move(40, 50);
  QSignalSpy spy(&d, QOverload<QPoint, QString>::of(&UserGuideDialog::s_showMainDlg));
  child<QPushButton>(&d, "explorerMoreBtn")->click();
  EXPECT_FALSE(d.isVisible());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toPoint(), d.pos());
  EXPECT_EQ(spy[0][1].toString(), QString("frameFp"));
}

TEST_F(UserGuideTest, ClosingStopsTheEnrolmentAndEndsTheProgramWithZero) {
  int modeAtExit = -1;
  UserGuideDialog::setExitHook([&](int code) {
    exitCodes_.push_back(code);
    modeAtExit = service_->serviceMode();
  });
  UserGuideDialog d;
  d.show();
  validate(&d, kAlicePw);
  chooseFinger(&d, "frameFp_L_4");
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第一次录入，请按手指"); }, testsupport::kWorkerWaitMs));
  EXPECT_EQ(service_->serviceMode(), kModeEnroll);
  d.close();
  EXPECT_EQ(modeAtExit, kModeIdle) << "the service is stopped before the end";
  EXPECT_FALSE(d.isVisible());
  ASSERT_EQ(exitCodes_, std::vector<int>{0});
  ASSERT_TRUE(waitForWorkerGone());
  EXPECT_EQ(db_->fingerprintCount(), 0);
}

}  // namespace
