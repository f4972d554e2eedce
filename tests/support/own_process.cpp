#include "tests/support/own_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

namespace {

// Set in every child: it runs its one test itself.
constexpr const char* kChildVariable = "TESSALY_TEST_ALONE";
// Each test's limit, as ctest gives each test; TESSALY_TEST_TIMEOUT (seconds) overrides it.
constexpr int kDefaultTimeoutSeconds = 300;

// gtest's pattern match: '*' any run of characters, '?' any one character.
bool matchesPattern(const char* pattern, const char* name) {
  for (;;) {
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') {
      for (const char* rest = name;; ++rest) {
        if (matchesPattern(pattern + 1, rest)) return true;
        if (*rest == '\0') return false;
      }
    }
    if (*name == '\0' || (*pattern != '?' && *pattern != *name)) return false;
    ++pattern;
    ++name;
  }
}

bool matchesAny(const std::string& patterns, const std::string& name) {
  size_t start = 0;
  for (;;) {
    size_t end = patterns.find(':', start);
    if (matchesPattern(patterns.substr(start, end - start).c_str(), name.c_str())) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// The filter as gtest reads it: positive patterns, then after a '-' the negative ones.
bool filterSelects(const std::string& filter, const std::string& name) {
  const size_t dash = filter.find('-');
  const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
  const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
  return matchesAny(positive.empty() ? "*" : positive, name) && (negative.empty() || !matchesAny(negative, name));
}

bool isDisabled(const std::string& suite, const std::string& test) {
  return suite.rfind("DISABLED_", 0) == 0 || test.rfind("DISABLED_", 0) == 0;
}

std::vector<std::string> selectedTests() {
  std::vector<std::string> names;
  const std::string filter = ::testing::GTEST_FLAG(filter);
  const bool withDisabled = ::testing::GTEST_FLAG(also_run_disabled_tests);
  const ::testing::UnitTest* all = ::testing::UnitTest::GetInstance();
  for (int i = 0; i < all->total_test_suite_count(); ++i) {
    const ::testing::TestSuite* suite = all->GetTestSuite(i);
    for (int j = 0; j < suite->total_test_count(); ++j) {
      const std::string test = suite->GetTestInfo(j)->name();
      const std::string name = std::string(suite->name()) + "." + test;
      if (!withDisabled && isDisabled(suite->name(), test)) continue;
      if (filterSelects(filter, name)) names.push_back(name);
    }
  }
  return names;
}

bool isFilterArgument(const char* arg) {
  while (*arg == '-') ++arg;
  return std::strncmp(arg, "gtest_filter=", 13) == 0;
}

int timeoutSeconds() {
  const char* value = ::getenv("TESSALY_TEST_TIMEOUT");
  const int seconds = value ? std::atoi(value) : 0;
  return seconds > 0 ? seconds : kDefaultTimeoutSeconds;
}

enum class Outcome { Passed, Failed, TimedOut, NotStarted };

// Runs this program on one test; its output goes where ours goes. The child and what it starts
// form a process group of their own, which is ended whole when the limit passes; a child also
// ends when this program does.
Outcome runAlone(const std::vector<std::string>& args, const std::string& name, int limitSeconds) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  const std::string filter = "--gtest_filter=" + name;
  argv.push_back(const_cast<char*>(filter.c_str()));
  argv.push_back(nullptr);

  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return Outcome::NotStarted;
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::setenv(kChildVariable, name.c_str(), 1);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);

  int status = 0;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool timedOut = false;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int ready;
    do ready = ::poll(&p, 1, limitSeconds * 1000);
    while (ready < 0 && errno == EINTR);
    ::close(pidfd);
    if (ready == 0) {
      timedOut = true;
      ::kill(-pid, SIGKILL);
    }
  }
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::kill(-pid, SIGKILL);  // whatever the test left running in its group
  if (timedOut) return Outcome::TimedOut;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::Passed : Outcome::Failed;
}

}  // namespace

bool runsEachTestAlone(int argc, char** argv, int* status) {
  if (::getenv(kChildVariable) || ::testing::GTEST_FLAG(list_tests) ||
      !::testing::GTEST_FLAG(internal_run_death_test).empty())
    return false;
  const std::vector<std::string> names = selectedTests();
  if (names.size() <= 1) return false;

  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i)
    if (i == 0 || !isFilterArgument(argv[i])) args.push_back(argv[i]);
  const int limit = timeoutSeconds();

  std::vector<std::string> failed;
  for (const std::string& name : names) {
    switch (runAlone(args, name, limit)) {
      case Outcome::Passed:
        break;
      case Outcome::Failed:
        failed.push_back(name);
        break;
      case Outcome::TimedOut:
        std::printf("[  TIMEOUT ] %s did not end within %d s\n", name.c_str(), limit);
        failed.push_back(name + " (timed out)");
        break;
      case Outcome::NotStarted:
        std::printf("[  FAILED  ] %s: cannot start a process\n", name.c_str());
        failed.push_back(name + " (not started)");
        break;
    }
  }
  std::printf("%zu tests, each in its own process: %zu failed\n", names.size(), failed.size());
  for (const std::string& name : failed) std::printf("  FAILED %s\n", name.c_str());
  std::fflush(stdout);
  *status = failed.empty() ? 0 : 1;
  return true;
}

}  // namespace testsupport
