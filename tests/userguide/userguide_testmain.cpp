// The first-use guide tests' main. The process-wide services (database, settings, fingerprint
// service) open the machine of the first test that uses them, so every test needs a process of
// its own: run whole (no test filter given), the program runs itself once per test and reports
// each result; run with a filter (as ctest does), it runs the tests asked for on the offscreen
// platform.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int runEachInItsOwnProcess(const char* self) {
  std::vector<std::string> names;
  const ::testing::UnitTest* all = ::testing::UnitTest::GetInstance();
  for (int i = 0; i < all->total_test_suite_count(); ++i) {
    const ::testing::TestSuite* suite = all->GetTestSuite(i);
    for (int j = 0; j < suite->total_test_count(); ++j)
      names.push_back(std::string(suite->name()) + "." + suite->GetTestInfo(j)->name());
  }
  std::vector<std::string> failed;
  for (const std::string& name : names) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      const std::string filter = "--gtest_filter=" + name;
      ::execl("/proc/self/exe", self, filter.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failed.push_back(name);
  }
  std::printf("%zu tests, each in its own process: %zu failed\n", names.size(), failed.size());
  for (const std::string& name : failed) std::printf("  FAILED %s\n", name.c_str());
  return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(filter) == "*" && !::testing::GTEST_FLAG(list_tests)) return runEachInItsOwnProcess(argv[0]);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
