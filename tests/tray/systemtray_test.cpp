// The tray: its two icons and their switching, the menus, the activation reasons, opening the
// program and exiting it. Real widgets under the offscreen platform; the fingerprint service is
// the real one against the simulated module. The offscreen platform has no notification area, so
// the icons are checked through their visible state, their menus and their activated signal, not
// on a screen.
#include "app/shell/systemtray.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QAction>
#include <QMenu>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/services/fingerprintservice.h"
#include "app/shell/shellglobals.h"
#include "tests/service/service_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/tray/tray_fixture.h"

namespace {

using servicetest::Recorder;
using traytest::RecordingDialog;

Recorder g_login;
void loginCallback(int a, int b) { g_login.add(a, b); }

class SystemTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_.startModule());
    service_ = std::make_unique<FingerPrintService>(m_.db.get());
    service_->setHideAllDialogsHook([] {});
    tray_ = SystemTray::instance();
    tray_->setService(service_.get());
    tray_->setMainDialog(&login_);
    tray_->setControlCenterDialog(&centre_);
    tray_->setNewDeviceDialog(&newDevice_);
    g_login.clear();
  }
  void TearDown() override {
    tray_->resumeIcon()->hide();
    tray_->controlCenterIcon()->hide();
    tray_->setService(nullptr);
    if (service_) service_->shutdown();
    g_isVerified = false;
  }
  void startLogin() {
    service_->startLoginIdentify(loginCallback);
    ASSERT_GE(g_login.waitFor(-3, 0), 0) << "the login worker did not start";
  }
  void activate(QSystemTrayIcon* icon, QSystemTrayIcon::ActivationReason reason) { emit icon->activated(reason); }

  testsupport::InstalledMachine m_{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
  testsupport::Modsim& sim_ = m_.sim();
  std::unique_ptr<FingerPrintService> service_;
  SystemTray* tray_ = nullptr;
  RecordingDialog login_, centre_, newDevice_;
};

TEST_F(SystemTrayTest, OneTrayWithTwoLookalikeIconsNoneShownAtFirst) {
  EXPECT_EQ(SystemTray::instance(), tray_);
  EXPECT_FALSE(tray_->isVisible());
  for (QSystemTrayIcon* icon : {tray_->resumeIcon(), tray_->controlCenterIcon()}) {
    EXPECT_FALSE(icon->isVisible());
    EXPECT_FALSE(icon->icon().isNull()) << "the program icon";
    EXPECT_EQ(icon->toolTip(), "Tessaly");
  }
  EXPECT_EQ(tray_->resumeIcon()->contextMenu(), tray_->resumeMenu());
  EXPECT_EQ(tray_->controlCenterIcon()->contextMenu(), tray_->controlCenterMenu());
}

TEST_F(SystemTrayTest, ShowingOneIconHidesTheOther) {
  tray_->showControlCenterTray();
  EXPECT_TRUE(tray_->controlCenterIcon()->isVisible());
  EXPECT_FALSE(tray_->resumeIcon()->isVisible());
  tray_->showResumeTray();
  EXPECT_TRUE(tray_->resumeIcon()->isVisible());
  EXPECT_FALSE(tray_->controlCenterIcon()->isVisible());
  tray_->showResumeTray();
  EXPECT_TRUE(tray_->resumeIcon()->isVisible());
  tray_->showControlCenterTray();
  EXPECT_FALSE(tray_->resumeIcon()->isVisible());
  EXPECT_TRUE(tray_->controlCenterIcon()->isVisible());
}

TEST_F(SystemTrayTest, EachMenuOpensTheProgramThenExitsThroughOneSharedAction) {
  for (QMenu* menu : {tray_->resumeMenu(), tray_->controlCenterMenu()}) {
    QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QString::fromUtf8("打开Tessaly"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2], tray_->exitAction());
  }
  EXPECT_EQ(tray_->exitAction()->text(), QString::fromUtf8("退出"));
  EXPECT_FALSE(tray_->exitAction()->icon().isNull()) << "the quit picture is in the resources";
}

TEST_F(SystemTrayTest, ExitHidesTheIconsStopsTheServiceAndEndsTheProgramWithZero) {
  std::vector<int> exits;
  BaseDialog::setExitHook([&exits](int code) { exits.push_back(code); });
  tray_->showResumeTray();
  startLogin();
  // Ending the process on the spot (skipping main's end) fails the test instead of passing it.
  static bool inExit = false;
  inExit = true;
  std::atexit([] {
    if (inExit) ::_exit(3);
  });
  tray_->exitAction()->trigger();
  inExit = false;
  BaseDialog::setExitHook(nullptr);
  EXPECT_EQ(exits, std::vector<int>{0}) << "the program ends through the windows' end";
  EXPECT_FALSE(tray_->resumeIcon()->isVisible());
  EXPECT_FALSE(tray_->controlCenterIcon()->isVisible());
  EXPECT_EQ(service_->serviceMode(), kModeIdle);
}

TEST_F(SystemTrayTest, DoubleClickWhileTheControlCentreIsOpenDoesNothing) {
  g_isVerified = true;
  centre_.show();
  startLogin();
  activate(tray_->controlCenterIcon(), QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(service_->serviceMode(), kModeLoginIdentify) << "the service keeps running";
  EXPECT_TRUE(login_.shownPages.isEmpty());
  EXPECT_TRUE(centre_.isVisible());
  // The same while the login window is open.
  centre_.hide();
  login_.show();
  activate(tray_->resumeIcon(), QSystemTrayIcon::Trigger);
  EXPECT_TRUE(login_.shownPages.isEmpty());
}

TEST_F(SystemTrayTest, ActivationAfterTheControlCentreWasClosedStopsTheServiceAndOpensTheLogin) {
  g_isVerified = true;
  struct Case {
    bool resumeIcon;
    QSystemTrayIcon::ActivationReason reason;
    bool opens;
  };
  const Case cases[] = {
      {false, QSystemTrayIcon::DoubleClick, true}, {false, QSystemTrayIcon::Trigger, true},
      {false, QSystemTrayIcon::Context, false},    {false, QSystemTrayIcon::MiddleClick, false},
      {true, QSystemTrayIcon::DoubleClick, true},  {true, QSystemTrayIcon::Trigger, true},
      {true, QSystemTrayIcon::Context, false},     {true, QSystemTrayIcon::Unknown, false},
  };
  for (const Case& c : cases) {
    login_.hide();
    login_.shownPages.clear();
    startLogin();
    activate(c.resumeIcon ? tray_->resumeIcon() : tray_->controlCenterIcon(), c.reason);
    SCOPED_TRACE(std::string(c.resumeIcon ? "resume icon, reason " : "control-centre icon, reason ") +
                 std::to_string(c.reason));
    if (c.opens) {
      EXPECT_EQ(service_->serviceMode(), kModeIdle) << "stopped before the login window opens";
      EXPECT_EQ(login_.shownPages, QStringList{QString()}) << "the login window chooses its page";
      EXPECT_TRUE(login_.isVisible());
    } else {
      EXPECT_EQ(service_->serviceMode(), kModeLoginIdentify);
      EXPECT_TRUE(login_.shownPages.isEmpty());
      EXPECT_FALSE(login_.isVisible());
    }
    service_->stop();
  }
}

TEST_F(SystemTrayTest, OpenFromTheControlCentreMenuOpensTheFingerprintPage) {
  g_isVerified = true;
  tray_->controlCenterMenu()->actions()[0]->trigger();
  EXPECT_EQ(login_.shownPages, QStringList{QStringLiteral("frameFp")});
  login_.hide();
  tray_->resumeMenu()->actions()[0]->trigger();
  EXPECT_EQ(login_.shownPages, (QStringList{QStringLiteral("frameFp"), QString()}));
}

TEST_F(SystemTrayTest, BeforeVerificationOpeningShowsTheNewDeviceDialog) {
  for (QMenu* menu : {tray_->resumeMenu(), tray_->controlCenterMenu()}) {
    newDevice_.hide();
    startLogin();
    menu->actions()[0]->trigger();
    EXPECT_TRUE(newDevice_.isVisible());
    EXPECT_TRUE(login_.shownPages.isEmpty());
    EXPECT_EQ(service_->serviceMode(), kModeLoginIdentify) << "only the new-device dialog is shown";
    service_->stop();
  }
}

TEST_F(SystemTrayTest, WindowsThatAreGoneAreSkipped) {
  {
    RecordingDialog gone;
    tray_->setMainDialog(&gone);
    tray_->setNewDeviceDialog(&gone);
  }
  g_isVerified = true;
  tray_->slotActionResumeApp();
  g_isVerified = false;
  tray_->slotActionResumeApp();
  SUCCEED() << "no crash on destroyed windows";
}

// Exiting ends the process: each case runs in a child (a death test) on a machine without a
// simulator, so that nothing is left running when the child ends without its destructors.
// The child's exit handler reports the service's mode at the end and removes the machine.
FingerPrintService* g_exitService = nullptr;
std::string g_exitMachineDir;
void reportAtExit() {
  std::fprintf(stderr, "mode at exit=%d\n", g_exitService ? g_exitService->serviceMode() : -1);
  if (!g_exitMachineDir.empty()) testsupport::removeTree(g_exitMachineDir);
}

void exitThroughMenu(int which) {
  auto* m = new testsupport::InstalledMachine(testsupport::Install().users());
  g_exitMachineDir = m->machine.dir();
  auto* service = new FingerPrintService(m->db.get());
  service->setDeviceDialogCallback([](int) {});
  service->setHideAllDialogsHook([] {});
  g_exitService = service;
  std::atexit(reportAtExit);
  service->startWaitDevice([](int) {});
  if (service->serviceMode() != kModeWaitDevice) std::_Exit(5);
  SystemTray* tray = SystemTray::instance();
  tray->setService(service);
  tray->showControlCenterTray();
  QMenu* menu = which == 0 ? tray->resumeMenu() : tray->controlCenterMenu();
  QObject::connect(tray->exitAction(), &QAction::triggered, [] {
    std::fprintf(stderr, "the exit handler returned\n");
    std::_Exit(3);
  });
  menu->actions()[2]->trigger();
  std::_Exit(4);
}

TEST(SystemTrayExitTest, ExitFromTheResumeMenuStopsTheServiceAndEndsWithZero) {
  EXPECT_EXIT(exitThroughMenu(0), ::testing::ExitedWithCode(0), "mode at exit=6");
}

TEST(SystemTrayExitTest, ExitFromTheControlCentreMenuStopsTheServiceAndEndsWithZero) {
  EXPECT_EXIT(exitThroughMenu(1), ::testing::ExitedWithCode(0), "mode at exit=6");
}

}  // namespace
