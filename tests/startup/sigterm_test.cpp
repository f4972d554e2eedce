// A SIGTERM at any moment ends the real program in order with 0: also before its event loop
// runs, while the restore question waits for an answer or the autorun start flashes the control
// centre. Real Tessaly processes on a fresh installed machine with the simulated module.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/util/appconstants.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/startup/tessaly_process.h"
#include "tests/support/installed_machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/support/wait.h"

namespace {

using startuptest::Tessaly;

class SigtermTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_.status, 0) << m_.output;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(m_.sim().start()) << m_.sim().error();
  }
  void TearDown() override {
    runs_.clear();
    m_.sim().stop();
  }

  Tessaly& run(const std::vector<std::string>& args = {}) {
    return startuptest::startRun(runs_, m_.machine, "Tessaly", args);
  }

  testsupport::InstalledMachine m_{testsupport::Install()
                                       .logon("alice", "alice-pw", {"Administrators"})
                                       .simulator(testsupport::ModsimLinks().usb())};
  std::vector<std::unique_ptr<Tessaly>> runs_;
};

TEST_F(SigtermTest, DuringTheRestoreQuestionTheProgramEndsWithZeroAndTheOfferStays) {
  const std::string key = QString::fromStdU16String(registryKeyPath()).toStdString();
  const std::string old = platform::linuxPath("C:\\") + "/Backup";
  ASSERT_TRUE(platform::makeFolders(old));
  std::ofstream(old + "/Velorin.ini") << "[config]\n";
  platform::RegistryHive hive = platform::RegistryHive::user("alice");
  ASSERT_TRUE(hive.writeString(key, "dataBakPath", "C:\\Backup"));

  Tessaly& t = run();
  ASSERT_TRUE(t.logs("window shown: QMessageBox")) << t.log();
  EXPECT_EQ(t.stop(20000), 0) << t.log();
  EXPECT_NE(t.log().find("SIGTERM"), std::string::npos) << t.log();
  EXPECT_EQ(t.log().find("window shown: UserGuideDialog"), std::string::npos) << t.log();
  std::string offer;
  EXPECT_TRUE(hive.readString(key, "dataBakPath", &offer));
  EXPECT_EQ(offer, "C:\\Backup") << "the unanswered offer is made again at the next start";
  EXPECT_TRUE(std::ifstream(old + "/Velorin.ini").good()) << "the old data stays";
}

TEST_F(SigtermTest, DuringTheAutorunFlashTheProgramEndsWithZero) {
  startuptest::enrolAlice(m_.folder, m_.sim());
  Tessaly& t = run({"startup"});
  // The flash runs for 1.5 s after the window shows, before the event loop.
  ASSERT_TRUE(t.logs("window shown: ControlCenterDialog")) << t.log();
  EXPECT_EQ(t.stop(20000), 0) << t.log();
  EXPECT_NE(t.log().find("SIGTERM"), std::string::npos) << t.log();
}

TEST_F(SigtermTest, InTheEventLoopTheProgramEndsWithZero) {
  Tessaly& t = run();
  ASSERT_TRUE(t.logs("window shown: UserGuideDialog")) << t.log();
  EXPECT_EQ(t.stop(20000), 0) << t.log();
}

}  // namespace
