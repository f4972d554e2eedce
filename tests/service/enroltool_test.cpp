// tessaly-enrol as a process against the simulated module and the installed database: a module
// pulled during the enrolment, a device mutex that another program keeps, a module holding a
// template the database does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/fingerprintservice.h"
#include "tests/service/service_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/support/wait.h"

namespace {

using testsupport::eventually;
using testsupport::readFile;

class EnrolToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.start()) << sim_.error();
    ASSERT_TRUE(sim_.ok("uid MOD-A"));
    m_.db->replaceDeviceUid("MOD-A");
  }
  std::vector<std::string> args(int timeoutMs, bool place) {
    std::vector<std::string> a = {"--user",   "alice", "--hand",       "1",
                                  "--finger", "2",     "--timeout-ms", std::to_string(timeoutMs)};
    if (place) {
      a.insert(a.end(), {"--control", sim_.controlPath(), "--place", "alice-right-index"});
    }
    return a;
  }
  int moduleCount() {
    std::string answer = sim_.control("list");  // "ok <count> <page> ..."
    return answer.rfind("ok ", 0) == 0 ? std::stoi(answer.substr(3)) : -1;
  }

  testsupport::InstalledMachine m_{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
  testsupport::Modsim& sim_ = m_.sim();
};

TEST_F(EnrolToolTest, SaysThatTheModuleWentAway) {
  testsupport::ChildProcess tool;
  const std::string log = m_.machine.path("enrol.out");
  ASSERT_TRUE(tool.start(testsupport::toolPath("tessaly-enrol"), args(60000, false), log));
  // No finger comes: the enrolment waits for the first press, and the module is pulled.
  ASSERT_TRUE(eventually([&] { return readFile(log).find("press 1 of 3") != std::string::npos; }, 15000))
      << readFile(log);
  ASSERT_TRUE(sim_.ok("unplug"));
  EXPECT_EQ(tool.wait(20000), 1) << readFile(log);
  EXPECT_NE(readFile(log).find("the fingerprint module went away"), std::string::npos) << readFile(log);
  EXPECT_EQ(m_.db->fingerprintCountOfUser(m_.aliceSid), 0);
}

TEST_F(EnrolToolTest, ItsTimeOutCoversOpeningTheModule) {
  // Another program keeps the device mutex: the module cannot be opened.
  testsupport::TempDir dir;
  testsupport::ChildProcess holder;
  ASSERT_TRUE(holder.start(testsupport::toolPath("service_mutex_holder"), {kDeviceMutexName, dir.path("ready")}));
  ASSERT_TRUE(servicetest::waitForFile(dir.path("ready")));
  std::string out;
  int status = testsupport::runTool(testsupport::toolPath("tessaly-enrol"), args(1500, true), &out, 30000);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("the module did not open within 1500 ms"), std::string::npos) << out;
  EXPECT_EQ(m_.db->fingerprintCountOfUser(m_.aliceSid), 0);
}

TEST_F(EnrolToolTest, AModuleTemplateTheDatabaseLacksIsMendedAndTheEnrolmentGoesOn) {
  // A template left on the module without its row (an enrolment whose save was lost).
  ASSERT_EQ(KOVA_Initialize("", 0), 0);
  ASSERT_TRUE(sim_.ok("place stranger"));
  ASSERT_EQ(KOVA_Enroll(FingerPrintService::templateIdOf(m_.bobSlot, 0, 1), nullptr), 0);
  ASSERT_TRUE(sim_.ok("lift"));
  KOVA_Uninitialize();
  ASSERT_EQ(moduleCount(), 1);
  std::string out;
  int status = testsupport::runTool(testsupport::toolPath("tessaly-enrol"), args(40000, true), &out, 60000);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("enrolled: alice's right index finger"), std::string::npos) << out;
  EXPECT_EQ(m_.db->fingerprintCountOfUser(m_.aliceSid), 1);
  EXPECT_EQ(moduleCount(), 1) << "module and database agree";
}

}  // namespace
