/*
 * Re-executes the running test program with a filter for the current test, and marks the child by
 * an environment variable that holds the test's name. The child finds its own name there and goes
 * on into the test body, while the parent judges it by exit status and output.
 */
#include "tests/support/fresh_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tests/support/machine_fixture.h"

namespace testsupport {

namespace {
constexpr const char* kChildVariable = "TESSALY_FRESH_PROCESS_TEST";
constexpr int kChildTimeoutMs = 240000;
}  // namespace

bool inFreshProcess() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return true;
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  const char* running = ::getenv(kChildVariable);
  if (running && name == running) return true;

  char self[4096] = {};
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    ADD_FAILURE() << "cannot find this test program";
    return false;
  }
  ::setenv(kChildVariable, name.c_str(), 1);
  std::string output;
  int status = runTool(std::string(self, static_cast<size_t>(n)), {"--gtest_filter=" + name}, &output, kChildTimeoutMs);
  ::unsetenv(kChildVariable);
  EXPECT_EQ(status, 0) << name << " in a process of its own:\n" << output;
  // The summary line is checked too, because a filter that matches no test can still exit with 0.
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << name << " did not run:\n" << output;
  return false;
}

}  // namespace testsupport
