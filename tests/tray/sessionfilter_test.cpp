// The session event filter, installed on the application, with the session's notifications sent
// by `tessaly-machine session-event` through the session message pump, and the real fingerprint
// service against the simulated module and the installed database.
#include "app/shell/myfpdeviceeventfilter.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

#include <memory>
#include <string>

#include "app/services/fingerprintservice.h"
#include "app/shell/sessionmessagepump.h"
#include "app/shell/shellglobals.h"
#include "platform/sessionnotify.h"
#include "tests/service/service_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/tray/tray_fixture.h"

namespace {

using servicetest::Recorder;
using testsupport::waitUntil;

Recorder g_app, g_wait;
void appCallback(int a, int b) { g_app.add(a, b); }
void waitCallback(int type) { g_wait.add(type, 0); }

class SessionFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_.startModule());
    service_ = std::make_unique<FingerPrintService>(m_.db.get());
    service_->setDeviceDialogCallback(waitCallback);
    service_->setHideAllDialogsHook([] {});
    filter_ = std::make_unique<MyFpDeviceEventFilter>(service_.get());
    qApp->installNativeEventFilter(filter_.get());
    QObject::connect(&pump_, &SessionMessagePump::messageDelivered,
                     [this](unsigned, qulonglong, qlonglong) { ++delivered_; });
    ASSERT_TRUE(pump_.start());
    g_app.clear();
    g_wait.clear();
  }
  void TearDown() override {
    pump_.stop();
    qApp->removeNativeEventFilter(filter_.get());
    if (service_) service_->shutdown();
    g_isVerified = false;
    g_shellMainDialog = nullptr;
    g_shellControlCenter = nullptr;
  }

  // Sends the event through the tool and waits until the filter has seen it on this thread.
  void send(const std::string& event) {
    int before = delivered_;
    std::string out;
    ASSERT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-machine"), {"session-event", event}, &out), 0) << out;
    ASSERT_NE(out.find("receivers=1"), std::string::npos) << out;
    ASSERT_TRUE(waitUntil([&] { return delivered_ > before; })) << event << " was not delivered";
  }

  testsupport::InstalledMachine m_{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
  testsupport::Modsim& sim_ = m_.sim();
  std::unique_ptr<FingerPrintService> service_;
  std::unique_ptr<MyFpDeviceEventFilter> filter_;
  SessionMessagePump pump_;
  int delivered_ = 0;
};

TEST_F(SessionFilterTest, LockPausesTheApplicationIdentifyAndUnlockStartsItAgain) {
  service_->startStartAppIdentify(appCallback);
  ASSERT_GE(g_app.waitFor(-3, 0), 0) << "the identify worker did not start";
  send("lock");
  EXPECT_EQ(service_->serviceMode(), kModeIdle);
  EXPECT_TRUE(waitUntil([&] { return !service_->deviceMutex().heldInProcess(); }))
      << "the module was not given up for the lock screen";
  size_t before = g_app.calls().size();
  send("unlock");
  EXPECT_EQ(service_->serviceMode(), kModeAppIdentify);
  EXPECT_GE(g_app.waitFor(-3, 0, 10000, before), 0) << "the same worker kind with its callback";
}

TEST_F(SessionFilterTest, ConsoleDisconnectPausesAndConnectResumesTheWaitForAModule) {
  ASSERT_TRUE(sim_.ok("unplug"));
  service_->startWaitDevice(waitCallback);
  ASSERT_GE(g_wait.waitFor(3, 0), 0);
  send("disconnect");
  EXPECT_EQ(service_->serviceMode(), kModeIdle);
  g_wait.clear();
  send("connect");
  EXPECT_EQ(service_->serviceMode(), kModeWaitDevice);
  EXPECT_GE(g_wait.waitFor(3, 0), 0) << "the wait-device worker starts again";
}

TEST_F(SessionFilterTest, RemoteSessionsLogonAndLogoffChangeNothing) {
  service_->startStartAppIdentify(appCallback);
  ASSERT_GE(g_app.waitFor(-3, 0), 0);
  for (const char* event : {"remote-connect", "remote-disconnect", "logon", "logoff"}) {
    send(event);
    EXPECT_EQ(service_->serviceMode(), kModeAppIdentify) << event;
  }
  // An unlock with nothing paused starts no second worker.
  send("lock");
  send("unlock");
  send("unlock");
  EXPECT_EQ(service_->serviceMode(), kModeAppIdentify);
}

TEST_F(SessionFilterTest, OtherEventTypesAreIgnoredAndNothingIsConsumed) {
  service_->startStartAppIdentify(appCallback);
  ASSERT_GE(g_app.waitFor(-3, 0), 0);
  platform::WindowMessage lock;
  lock.message = platform::WM_WTSSESSION_CHANGE;
  lock.wParam = platform::WTS_SESSION_LOCK;
  long result = 12345;
  EXPECT_FALSE(filter_->nativeEventFilter("xcb_generic_event_t", &lock, &result));
  EXPECT_EQ(service_->serviceMode(), kModeAppIdentify);
  EXPECT_FALSE(filter_->nativeEventFilter("windows_dispatcher_MSG", &lock, &result));
  EXPECT_EQ(service_->serviceMode(), kModeIdle);
  EXPECT_EQ(result, 12345) << "result is never written";
  platform::WindowMessage screenSaver;
  screenSaver.message = WM_SYSCOMMAND_MSG;
  screenSaver.wParam = SC_SCREENSAVE_CMD;
  EXPECT_FALSE(filter_->nativeEventFilter("windows_generic_MSG", &screenSaver, &result));
  EXPECT_FALSE(filter_->nativeEventFilter("windows_generic_MSG", nullptr, &result));
}

TEST_F(SessionFilterTest, ShowUpBeforeALoginOnlyShowsTheLoginWindow) {
  traytest::RecordingDialog login, centre;
  g_shellMainDialog = &login;
  g_shellControlCenter = &centre;
  service_->startStartAppIdentify(appCallback);
  ASSERT_GE(g_app.waitFor(-3, 0), 0);
  platform::WindowMessage showUp;
  showUp.message = WM_SHOW_UP;
  long result = 0;
  EXPECT_FALSE(filter_->nativeEventFilter("windows_generic_MSG", &showUp, &result));
  EXPECT_EQ(login.shownPages, QStringList{QString()});
  EXPECT_EQ(centre.flashes, 0);
  EXPECT_EQ(service_->serviceMode(), kModeAppIdentify) << "the service is left alone before a login";

  g_isVerified = true;
  EXPECT_FALSE(filter_->nativeEventFilter("windows_generic_MSG", &showUp, &result));
  EXPECT_EQ(service_->serviceMode(), kModeIdle) << "after a login the service is stopped first";
  EXPECT_EQ(login.shownPages.size(), 2);
  EXPECT_EQ(centre.flashes, 1);
}

TEST_F(SessionFilterTest, NoEventsAfterThePumpStops) {
  service_->startStartAppIdentify(appCallback);
  ASSERT_GE(g_app.waitFor(-3, 0), 0);
  pump_.stop();
  std::string out;
  ASSERT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-machine"), {"session-event", "lock"}, &out), 0);
  EXPECT_NE(out.find("receivers=0"), std::string::npos) << out;
  QCoreApplication::processEvents();
  EXPECT_EQ(service_->serviceMode(), kModeAppIdentify);
}

}  // namespace
