// Real Tessaly processes on a fresh installed machine with the simulated module, under the
// offscreen platform. They are watched through their Qt debug log (standard error: the start-up
// writes "window shown: <class> ..." and "window hidden: <class>" for each of its windows), the
// machine's log and the session's receivers.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/services/dbhelper.h"
#include "platform/accounts.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/machinelog.h"
#include "platform/paths.h"
#include "platform/sessionwindow.h"
#include "platform/shelllink.h"
#include "tests/startup/tessaly_process.h"
#include "tests/support/installed_machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/support/wait.h"

namespace {

using startuptest::Tessaly;
using testsupport::countOf;
using testsupport::eventually;
using testsupport::readFile;

const char kMarkerTitle[] = "_-_-_-|Tessaly|_-_-_-";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_.status, 0) << m_.output;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    aliceSid_ = platform::accountSidString("alice");
    ASSERT_TRUE(sim_->start()) << sim_->error();
  }
  void TearDown() override {
    runs_.clear();
    sim_->stop();
  }

  Tessaly& run(const std::vector<std::string>& args = {}) {
    return startuptest::startRun(runs_, machine_, "Tessaly", args);
  }

  void enrolAlice() { startuptest::enrolAlice(folder_, *sim_); }

  std::string sessionLog() const { return readFile(machine_.path("log/session.log")); }

  testsupport::InstalledMachine m_{testsupport::Install()
                                       .logon("alice", "alice-pw", {"Administrators"})
                                       .simulator(testsupport::ModsimLinks().usb())};
  testsupport::TempMachine& machine_ = m_.machine;
  testsupport::Modsim* sim_ = &m_.sim();
  std::string folder_ = m_.folder, aliceSid_;
  std::vector<std::unique_ptr<Tessaly>> runs_;
};

struct FirstWindowCase {
  bool fingers;
  const char* arg;  // nullptr: no argument
  const char* window;
};

void PrintTo(const FirstWindowCase& c, std::ostream* os) {
  *os << (c.fingers ? "fingers" : "no finger") << ", argument " << (c.arg ? c.arg : "(none)") << " -> " << c.window;
}

class FirstWindowTest : public StartupTest, public ::testing::WithParamInterface<FirstWindowCase> {};

TEST_P(FirstWindowTest, IsChosenByTheFingersAndTheStartupArgument) {
  const FirstWindowCase c = GetParam();
  if (c.fingers) enrolAlice();
  std::vector<std::string> args;
  if (c.arg) args.push_back(c.arg);
  Tessaly& t = run(args);
  ASSERT_TRUE(t.logs("window shown: ")) << t.log();
  EXPECT_EQ(t.firstWindow(), c.window) << t.log();
  EXPECT_TRUE(t.logs(std::string("window shown: ") + c.window + " \"")) << t.log();
  EXPECT_EQ(t.count("style file open failed"), 0);
  if (std::string(c.window) == "ControlCenterDialog") {
    // Only flashed: the program sits in the tray, identifying fingers for their applications.
    EXPECT_TRUE(t.logs("window hidden: ControlCenterDialog")) << t.log();
    EXPECT_TRUE(t.logs("启动App线程初始化指纹仪完毕")) << t.log();
    EXPECT_EQ(t.count("window shown: MainDialog"), 0) << t.log();
  }
  if (std::string(c.window) == "MainDialog") EXPECT_TRUE(t.logs("登录识别任务开始")) << t.log();
  EXPECT_TRUE(t.running());
}

INSTANTIATE_TEST_SUITE_P(Choices, FirstWindowTest,
                         ::testing::Values(FirstWindowCase{false, nullptr, "UserGuideDialog"},
                                           FirstWindowCase{false, "startup", "NoFingerTipDialog"},
                                           FirstWindowCase{false, "Startup", "UserGuideDialog"},
                                           FirstWindowCase{false, "-startup", "UserGuideDialog"},
                                           FirstWindowCase{true, nullptr, "MainDialog"},
                                           FirstWindowCase{true, "startup", "ControlCenterDialog"},
                                           FirstWindowCase{true, "Startup", "MainDialog"},
                                           FirstWindowCase{true, "-startup", "MainDialog"}),
                         [](const ::testing::TestParamInfo<FirstWindowCase>& info) {
                           std::string arg = info.param.arg ? info.param.arg : "ByHand";
                           if (arg == "-startup") arg = "DashStartup";
                           return std::string(info.param.fingers ? "Fingers" : "NoFinger") + "_" + arg;
                         });

// The database key (SQLCipher's PBKDF2, tens of milliseconds) is derived once on the way to the
// first window, whichever window that is, though the database is opened on a thread of its own
// while the windows are made. kdfcount.so, preloaded, writes a line for each derivation; the
// two-round one after the key's is the same opening's HMAC key.
// The four first-window cases, each a real process (kdfcount: the key derivations reported).
class FirstWindowCaseTest : public StartupTest, public ::testing::WithParamInterface<FirstWindowCase> {
 protected:
  Tessaly& runCase(bool kdfcount) {
    const FirstWindowCase c = GetParam();
    if (c.fingers) enrolAlice();
    std::vector<std::string> args;
    if (c.arg) args.push_back(c.arg);
    if (kdfcount) ::setenv("LD_PRELOAD", (std::string(TESSALY_LIB_DIR) + "/kdfcount.so").c_str(), 1);
    Tessaly& t = run(args);
    ::unsetenv("LD_PRELOAD");
    return t;
  }
};

const auto kFirstWindowCases = ::testing::Values(
    FirstWindowCase{false, nullptr, "UserGuideDialog"}, FirstWindowCase{false, "startup", "NoFingerTipDialog"},
    FirstWindowCase{true, nullptr, "MainDialog"}, FirstWindowCase{true, "startup", "ControlCenterDialog"});

std::string firstWindowCaseName(const ::testing::TestParamInfo<FirstWindowCase>& info) {
  return std::string(info.param.fingers ? "Fingers" : "NoFinger") + "_" + (info.param.arg ? "Autorun" : "ByHand");
}

class DatabaseOpenedOnceTest : public FirstWindowCaseTest {};

TEST_P(DatabaseOpenedOnceTest, OneKeyDerivationBeforeTheFirstWindow) {
  const FirstWindowCase c = GetParam();
  Tessaly& t = runCase(true);
  ASSERT_TRUE(t.logs(std::string("window shown: ") + c.window + " \"")) << t.log();
  const std::string log = t.log();
  const std::string before = log.substr(0, log.find("window shown: "));
  // One opening: the key derived once, by the program (handed to SQLCipher in its raw form), so
  // SQLCipher derives only its two-round HMAC key.
  EXPECT_EQ(countOf(before, "database key: 64000 rounds derived"), 1) << log;
  EXPECT_EQ(countOf(before, "kdf: "), 1) << log;
  EXPECT_EQ(countOf(before, " rounds=2 "), 1) << log;
  EXPECT_EQ(countOf(log, "exception: "), 0) << log;
  if (c.fingers) {
    // The row and the finger were read from that one opening.
    EXPECT_NE(log.find("first window: fingers 1"), std::string::npos) << log;
  }
  EXPECT_TRUE(t.running());
}

INSTANTIATE_TEST_SUITE_P(Choices, DatabaseOpenedOnceTest, kFirstWindowCases, firstWindowCaseName);

// The start-up's order: the first frame painted is the first window's, and the other windows are
// built right after it (before the program handles anything else).
class LaterWindowsTest : public FirstWindowCaseTest {};

TEST_P(LaterWindowsTest, AreBuiltRightAfterTheFirstWindowsFirstFrame) {
  const FirstWindowCase c = GetParam();
  Tessaly& t = runCase(false);
  ASSERT_TRUE(t.logs("windows built after the first frame")) << t.log();
  const std::string log = t.log();
  const size_t built = log.find("windows built after the first frame");
  const std::string before = log.substr(0, built);
  EXPECT_EQ(countOf(before, "frame painted: "), 1) << log;
  EXPECT_NE(before.find(std::string("frame painted: ") + c.window + " \""), std::string::npos) << log;
  EXPECT_EQ(countOf(log, "windows built after the first frame"), 1) << log;
  // The identify tip is never the first window: its constructor's page comes after the frame.
  const size_t frame = log.find("frame painted: ");
  EXPECT_GT(log.find("frame shown: IdentifyTipsDialog"), frame) << log;
  EXPECT_NE(log.find("frame shown: IdentifyTipsDialog"), std::string::npos) << log;
  EXPECT_TRUE(t.running());
}

INSTANTIATE_TEST_SUITE_P(Choices, LaterWindowsTest, kFirstWindowCases, firstWindowCaseName);

TEST_F(StartupTest, ASecondStartByHandWakesTheFirstAndEndsWithZero) {
  Tessaly& first = run();
  ASSERT_TRUE(first.logs("window shown: UserGuideDialog")) << first.log();
  // The running copy's login window is a window of the session, found by its title.
  ASSERT_TRUE(eventually([] { return platform::findWindow(kMarkerTitle).valid(); }));

  Tessaly& second = run();
  EXPECT_EQ(second.wait(20000), 0) << second.log();
  EXPECT_TRUE(second.log().find("hasPreInstance return true") != std::string::npos) << second.log();
  EXPECT_EQ(countOf(second.log(), "window shown"), 0) << "the second copy shows nothing";

  EXPECT_TRUE(first.logs("someone need me show up")) << first.log();
  EXPECT_TRUE(first.logs("window shown: MainDialog")) << first.log();
  const std::string log = sessionLog();
  EXPECT_NE(log.find(std::string("title=") + kMarkerTitle + " msg=0x0464 wparam=0 lparam=0 delivered=1"),
            std::string::npos)
      << log;
  EXPECT_TRUE(first.running());
}

TEST_F(StartupTest, ASecondStartWithStartupPostsNothingAndEndsWithZero) {
  Tessaly& first = run();
  ASSERT_TRUE(first.logs("window shown: UserGuideDialog")) << first.log();
  ASSERT_TRUE(eventually([] { return platform::findWindow(kMarkerTitle).valid(); }));

  Tessaly& quiet = run({"startup"});
  EXPECT_EQ(quiet.wait(20000), 0) << quiet.log();
  EXPECT_EQ(countOf(sessionLog(), "post window="), 0) << sessionLog();

  // A start by hand afterwards is the only one the first copy hears of.
  Tessaly& byHand = run({"Startup"});
  EXPECT_EQ(byHand.wait(20000), 0) << byHand.log();
  EXPECT_TRUE(first.logs("someone need me show up")) << first.log();
  EXPECT_EQ(countOf(sessionLog(), "post window="), 1) << sessionLog();
  EXPECT_EQ(first.count("someone need me show up"), 1) << first.log();
}

TEST_F(StartupTest, ACopyThatDiedLeavesNoHoldAndNoWindowBehind) {
  Tessaly& first = run();
  ASSERT_TRUE(first.logs("window shown: UserGuideDialog")) << first.log();
  ASSERT_TRUE(eventually([] { return platform::findWindow(kMarkerTitle).valid(); }));
  first.kill();
  first.wait(5000);
  EXPECT_FALSE(platform::findWindow(kMarkerTitle).valid()) << "a receiver nobody listens on is no window";

  Tessaly& next = run();
  EXPECT_TRUE(next.logs("hasPreInstance return false")) << next.log();
  EXPECT_TRUE(next.logs("window shown: UserGuideDialog")) << next.log();
  EXPECT_TRUE(next.running());
}

TEST_F(StartupTest, ALoginByFingerOpensTheControlCentreAndHidesTheLoginWindow) {
  enrolAlice();
  Tessaly& t = run();
  ASSERT_TRUE(t.logs("window shown: MainDialog")) << t.log();
  ASSERT_TRUE(t.logs("登录识别任务开始")) << t.log();
  ASSERT_TRUE(sim_->ok("place alice-index"));
  EXPECT_TRUE(t.logs("登陆指纹线程，识别成功")) << t.log();
  EXPECT_TRUE(t.logs("window shown: ControlCenterDialog")) << t.log();
  EXPECT_TRUE(t.logs("window hidden: MainDialog")) << t.log();
  EXPECT_TRUE(t.logs("启动App线程初始化指纹仪完毕")) << t.log();
  sim_->control("lift");
  EXPECT_TRUE(t.running());
}

TEST_F(StartupTest, AnAutorunStartWithFingersCountsAsVerified) {
  enrolAlice();
  Tessaly& t = run({"startup"});
  ASSERT_TRUE(t.logs("window hidden: ControlCenterDialog")) << t.log();
  // Waking it now: a verified user gets the login window and the control centre's flash again.
  Tessaly& second = run();
  EXPECT_EQ(second.wait(20000), 0) << second.log();
  EXPECT_TRUE(t.logs("someone need me show up")) << t.log();
  EXPECT_TRUE(t.logs("window shown: MainDialog")) << t.log();
  EXPECT_TRUE(eventually([&] { return t.count("window shown: ControlCenterDialog") == 2; })) << t.log();
}

TEST_F(StartupTest, TheNoFingerTipsTimeOutEndsTheProgramWithZeroAfterAnOrderlyShutDown) {
  Tessaly& t = run({"startup"});
  ASSERT_TRUE(t.logs("window shown: NoFingerTipDialog")) << t.log();
  // The tip closes itself after 20 s; the event loop ends and the windows go after the threads.
  EXPECT_EQ(t.wait(60000), 0) << t.log();
  EXPECT_FALSE(platform::findWindow(kMarkerTitle).valid());
}

// A file planted among alice's shortcuts: the program still starts (the first-use guide, whose
// road scans the list in the background), lists the good shortcut without the planted one and
// ends on SIGTERM.
struct PlantedCase {
  const char* name;
  std::function<void(const std::string& desktop, const std::string& programs)> plant;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class PlantedShortcutTest : public StartupTest, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedShortcutTest, TheProgramStartsListsTheRestAndEndsOnSigterm) {
  const std::string desktop = platform::linuxPath("C:\\Users\\alice\\Desktop");
  const std::string programs =
      platform::linuxPath("C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");
  ASSERT_TRUE(platform::makeFolders(desktop));
  ASSERT_TRUE(platform::makeFolders(programs));
  const std::string calc = platform::linuxPath("C:\\Tools\\calc.exe");
  ASSERT_TRUE(platform::makeFolders(calc.substr(0, calc.rfind('/'))));
  std::ofstream(calc) << "#!/bin/sh\n";
  platform::ShellLink good;
  good.path = "C:\\Tools\\calc.exe";
  ASSERT_TRUE(platform::writeShellLink(desktop + "/Good.lnk", good));
  GetParam().plant(desktop, programs);

  Tessaly& t = run();
  ASSERT_TRUE(t.logs("window shown: UserGuideDialog")) << t.log();
  EXPECT_TRUE(t.logs("application list: 1 programs: \"Good\"")) << t.log();
  EXPECT_TRUE(t.running());
  EXPECT_EQ(t.stop(), 0) << t.log();
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlantedShortcutTest,
    ::testing::Values(PlantedCase{"mem",
                                  [](const std::string& d, const std::string&) {
                                    ASSERT_EQ(::symlink("/proc/self/mem", (d + "/mem.lnk").c_str()), 0);
                                  }},
                      PlantedCase{"zero",
                                  [](const std::string& d, const std::string&) {
                                    ASSERT_EQ(::symlink("/dev/zero", (d + "/zero.lnk").c_str()), 0);
                                  }},
                      PlantedCase{"pipe",
                                  [](const std::string& d, const std::string&) {
                                    ASSERT_EQ(::mkfifo((d + "/pipe.lnk").c_str(), 0600), 0);
                                  }},
                      PlantedCase{"big",
                                  [](const std::string& d, const std::string&) {
                                    { std::ofstream big(d + "/big.lnk"); }
                                    ASSERT_EQ(::truncate((d + "/big.lnk").c_str(), 3LL << 30), 0);
                                  }},
                      PlantedCase{"loop",
                                  [](const std::string&, const std::string& p) {
                                    ASSERT_EQ(::symlink(".", (p + "/a").c_str()), 0);
                                    ASSERT_EQ(::symlink(".", (p + "/b").c_str()), 0);
                                  }}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

}  // namespace
