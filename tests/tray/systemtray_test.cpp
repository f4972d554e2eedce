// The tray: its two icons and their switching, the menus, the activation reasons, opening the
// program and exiting it. Real widgets under the offscreen platform; the fingerprint service is
// the real one against the simulated module. The offscreen platform has no notification area, so
// the icons are checked through their visible state, their menus and their activated signal, not
// on a screen.
#include "app/shell/systemtray.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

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
    ASSERT_TRUE(m.startModule());
    service = std::make_unique<FingerPrintService>(m.db.get());
    service->setHideAllDialogsHook([] {});
    tray = SystemTray::instance();
    tray->setService(service.get());
    tray->setMainDialog(&login);
    tray->setControlCenterDialog(&centre);
    tray->setNewDeviceDialog(&newDevice);
    g_login.clear();
  }
  void TearDown() override {
    tray->resumeIcon()->hide();
    tray->controlCenterIcon()->hide();
    tray->setService(nullptr);
    if (service) service->shutdown();
    g_isVerified = false;
  }
  void startLogin() {
    service->startLoginIdentify(loginCallback);
    ASSERT_GE(g_login.waitFor(-3, 0), 0) << "the login worker did not start";
  }
  void activate(QSystemTrayIcon* icon, QSystemTrayIcon::ActivationReason reason) { emit icon->activated(reason); }

  testsupport::InstalledMachine m{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
  testsupport::Modsim& sim = m.sim();
  std::unique_ptr<FingerPrintService> service;
  SystemTray* tray = nullptr;
  RecordingDialog login, centre, newDevice;
};

TEST_F(SystemTrayTest, OneTrayWithTwoLookalikeIconsNoneShownAtFirst) {
  EXPECT_EQ(SystemTray::instance(), tray);
  EXPECT_FALSE(tray->isVisible());
  for (QSystemTrayIcon* icon : {tray->resumeIcon(), tray->controlCenterIcon()}) {
    EXPECT_FALSE(icon->isVisible());
    EXPECT_FALSE(icon->icon().isNull()) << "the program icon";
    EXPECT_EQ(icon->toolTip(), "Tessaly");
  }
  EXPECT_EQ(tray->resumeIcon()->contextMenu(), tray->resumeMenu());
  EXPECT_EQ(tray->controlCenterIcon()->contextMenu(), tray->controlCenterMenu());
}

TEST_F(SystemTrayTest, ShowingOneIconHidesTheOther) {
  tray->showControlCenterTray();
  EXPECT_TRUE(tray->controlCenterIcon()->isVisible());
  EXPECT_FALSE(tray->resumeIcon()->isVisible());
  tray->showResumeTray();
  EXPECT_TRUE(tray->resumeIcon()->isVisible());
  EXPECT_FALSE(tray->controlCenterIcon()->isVisible());
  tray->showResumeTray();
  EXPECT_TRUE(tray->resumeIcon()->isVisible());
  tray->showControlCenterTray();
  EXPECT_FALSE(tray->resumeIcon()->isVisible());
  EXPECT_TRUE(tray->controlCenterIcon()->isVisible());
}

TEST_F(SystemTrayTest, EachMenuOpensTheProgramThenExitsThroughOneSharedAction) {
  for (QMenu* menu : {tray->resumeMenu(), tray->controlCenterMenu()}) {
    QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QString::fromUtf8("打开Tessaly"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2], tray->exitAction());
  }
  EXPECT_EQ(tray->exitAction()->text(), QString::fromUtf8("退出"));
  EXPECT_FALSE(tray->exitAction()->icon().isNull()) << "the quit picture is in the resources";
}

TEST_F(SystemTrayTest, DoubleClickWhileTheControlCentreIsOpenDoesNothing) {
  g_isVerified = true;
  centre.show();
  startLogin();
  activate(tray->controlCenterIcon(), QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(service->serviceMode(), kModeLoginIdentify) << "the service keeps running";
  EXPECT_TRUE(login.shownPages.isEmpty());
  EXPECT_TRUE(centre.isVisible());
  // The same while the login window is open.
  centre.hide();
  login.show();
  activate(tray->resumeIcon(), QSystemTrayIcon::Trigger);
  EXPECT_TRUE(login.shownPages.isEmpty());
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
    login.hide();
    login.shownPages.clear();
    startLogin();
    activate(c.resumeIcon ? tray->resumeIcon() : tray->controlCenterIcon(), c.reason);
    SCOPED_TRACE(std::string(c.resumeIcon ? "resume icon, reason " : "control-centre icon, reason ") +
                 std::to_string(c.reason));
    if (c.opens) {
      EXPECT_EQ(service->serviceMode(), kModeIdle) << "stopped before the login window opens";
      EXPECT_EQ(login.shownPages, QStringList{QString()}) << "the login window chooses its page";
      EXPECT_TRUE(login.isVisible());
    } else {
      EXPECT_EQ(service->serviceMode(), kModeLoginIdentify);
      EXPECT_TRUE(login.shownPages.isEmpty());
      EXPECT_FALSE(login.isVisible());
    }
    service->stop();
  }
}

TEST_F(SystemTrayTest, OpenFromTheControlCentreMenuOpensTheFingerprintPage) {
  g_isVerified = true;
  tray->controlCenterMenu()->actions()[0]->trigger();
  EXPECT_EQ(login.shownPages, QStringList{QStringLiteral("frameFp")});
  login.hide();
  tray->resumeMenu()->actions()[0]->trigger();
  EXPECT_EQ(login.shownPages, (QStringList{QStringLiteral("frameFp"), QString()}));
}

TEST_F(SystemTrayTest, BeforeVerificationOpeningShowsTheNewDeviceDialog) {
  for (QMenu* menu : {tray->resumeMenu(), tray->controlCenterMenu()}) {
    newDevice.hide();
    startLogin();
    menu->actions()[0]->trigger();
    EXPECT_TRUE(newDevice.isVisible());
    EXPECT_TRUE(login.shownPages.isEmpty());
    EXPECT_EQ(service->serviceMode(), kModeLoginIdentify) << "only the new-device dialog is shown";
    service->stop();
  }
}

TEST_F(SystemTrayTest, WindowsThatAreGoneAreSkipped) {
  {
    RecordingDialog gone;
    tray->setMainDialog(&gone);
    tray->setNewDeviceDialog(&gone);
  }
  g_isVerified = true;
  tray->slotActionResumeApp();
  g_isVerified = false;
  tray->slotActionResumeApp();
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
