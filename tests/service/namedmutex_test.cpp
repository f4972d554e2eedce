#include "platform/namedmutex.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/accounts.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sharedfolder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/wait.h"

namespace {

using platform::NamedMutex;
using platform::WaitResult;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Waits up to timeoutMs for a file to appear; its first line, or "" on time-out.
std::string waitForFile(const std::string& path, int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (exists(path)) {
      std::ifstream in(path);
      std::string line;
      std::getline(in, line);
      return line;
    }
    platform::sleepMs(5);
  }
  return std::string();
}

// Another process holding a mutex: the test helper.
struct Holder {
  testsupport::ChildProcess child;
  std::string ready, release;
  Holder(const testsupport::TempDir& dir, const std::string& name, bool releasable) {
    ready = dir.path("ready");
    release = dir.path("release");
    std::vector<std::string> args = {name, ready};
    if (releasable) args.push_back(release);
    child.start(testsupport::toolPath("service_mutex_holder"), args);
  }
  void letGo() { std::ofstream(release) << "go\n"; }
};

TEST(NamedMutex, RecursiveForItsOwnerAndReleasedOnlyByIt) {
  testsupport::TempMachine m;
  NamedMutex mutex("Global\\recursive");
  ASSERT_EQ(mutex.wait(), WaitResult::Acquired);
  EXPECT_EQ(mutex.wait(0), WaitResult::Acquired);
  EXPECT_TRUE(mutex.ownedByCurrentThread());

  std::atomic<int> otherRelease{-1};
  std::thread([&] { otherRelease = mutex.release() ? 1 : 0; }).join();
  EXPECT_EQ(otherRelease.load(), 0) << "a thread that does not own it cannot release it";

  EXPECT_TRUE(mutex.release());
  std::atomic<int> result{-1};
  std::thread([&] { result = static_cast<int>(mutex.wait(0)); }).join();
  EXPECT_EQ(result.load(), static_cast<int>(WaitResult::TimedOut)) << "still held once";

  EXPECT_TRUE(mutex.release());
  EXPECT_FALSE(mutex.release()) << "more releases than waits";
  EXPECT_FALSE(mutex.ownedByCurrentThread());
  std::thread([&] {
    result = static_cast<int>(mutex.wait(0));
    mutex.release();
  }).join();
  EXPECT_EQ(result.load(), static_cast<int>(WaitResult::Acquired));
}

TEST(NamedMutex, TwoHandlesOfOneNameAreOneMutex) {
  testsupport::TempMachine m;
  NamedMutex a("Global\\shared-name");
  NamedMutex b("Global\\shared-name");
  ASSERT_EQ(a.wait(), WaitResult::Acquired);
  EXPECT_EQ(b.wait(0), WaitResult::Acquired) << "recursive through the second handle";
  std::atomic<int> result{-1};
  std::thread([&] { result = static_cast<int>(b.wait(0)); }).join();
  EXPECT_EQ(result.load(), static_cast<int>(WaitResult::TimedOut));
  EXPECT_TRUE(b.release());
  EXPECT_TRUE(a.release());
}

TEST(NamedMutex, TimedWaitTimesOutThenSucceedsWhenFreed) {
  testsupport::TempMachine m;
  NamedMutex mutex("Global\\timed");
  ASSERT_EQ(mutex.wait(), WaitResult::Acquired);
  std::atomic<int> timedOut{-1}, later{-1};
  std::atomic<bool> released{false};
  std::thread waiter([&] {
    auto start = std::chrono::steady_clock::now();
    timedOut = static_cast<int>(mutex.wait(80));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(75));
    later = static_cast<int>(mutex.wait());
    EXPECT_TRUE(released.load()) << "acquired while another thread still held it";
    mutex.release();
  });
  platform::sleepMs(200);
  released = true;
  mutex.release();
  waiter.join();
  EXPECT_EQ(timedOut.load(), static_cast<int>(WaitResult::TimedOut));
  EXPECT_EQ(later.load(), static_cast<int>(WaitResult::Acquired));
}

TEST(NamedMutex, ThreadEndingWhileOwningLeavesItAbandoned) {
  testsupport::TempMachine m;
  NamedMutex mutex("Global\\thread-dies");
  std::thread([&] { ASSERT_EQ(mutex.wait(), WaitResult::Acquired); }).join();
  EXPECT_EQ(mutex.wait(1000), WaitResult::Abandoned);
  EXPECT_TRUE(mutex.ownedByCurrentThread());
  EXPECT_TRUE(mutex.release());
  EXPECT_EQ(mutex.wait(0), WaitResult::Acquired) << "abandoned is reported once";
  mutex.release();
}

TEST(NamedMutex, ExcludesAnotherProcessUntilItLetsGo) {
  testsupport::TempMachine m;
  testsupport::TempDir dir;
  Holder holder(dir, "Global\\between-processes", true);
  ASSERT_EQ(waitForFile(holder.ready), "acquired");
  NamedMutex mutex("Global\\between-processes");
  EXPECT_EQ(mutex.wait(100), WaitResult::TimedOut);
  EXPECT_FALSE(mutex.heldInProcess()) << "a timed-out wait leaves no claim behind";
  holder.letGo();
  EXPECT_EQ(mutex.wait(5000), WaitResult::Acquired);
  EXPECT_EQ(holder.child.wait(5000), 0);
  mutex.release();
}

TEST(NamedMutex, ProcessKilledWhileHoldingDoesNotBlock) {
  testsupport::TempMachine m;
  testsupport::TempDir dir;
  Holder holder(dir, "Global\\killed-holder", false);
  ASSERT_EQ(waitForFile(holder.ready), "acquired");
  NamedMutex mutex("Global\\killed-holder");
  EXPECT_EQ(mutex.wait(50), WaitResult::TimedOut);
  holder.child.kill();
  holder.child.wait(5000);
  EXPECT_EQ(mutex.wait(5000), WaitResult::Abandoned);
  mutex.release();
}

TEST(NamedMutex, StartedProgramsDoNotInheritTheHold) {
  testsupport::TempMachine m;
  testsupport::TempDir dir;
  NamedMutex mutex("Global\\no-inherit");
  ASSERT_EQ(mutex.wait(), WaitResult::Acquired);
  testsupport::ChildProcess sleeper;
  ASSERT_TRUE(sleeper.start("/bin/sleep", {"30"}));
  platform::sleepMs(50);
  mutex.release();
  Holder holder(dir, "Global\\no-inherit", true);
  EXPECT_EQ(waitForFile(holder.ready), "acquired") << "the sleeping child kept the lock";
  holder.letGo();
}

TEST(NamedMutex, NamesMapToMachineAndSessionFiles) {
  testsupport::TempMachine m;
  struct Case {
    const char* name;
    const char* session;
    std::string expected;
  } cases[] = {
      {"Global\\kova_velorin_metux", "1", m.path("objects/global/kova_velorin_metux.mutex")},
      {"Local\\app", "1", platform::accountFolderOf(platform::accountUid()) + "/objects/session-1/app.mutex"},
      {"app", "2", platform::accountFolderOf(platform::accountUid()) + "/objects/session-2/app.mutex"},
      {"Global\\a b\\c", "1", m.path("objects/global/a%20b%5Cc.mutex")},
  };
  for (const Case& c : cases) {
    ::setenv("TESSALY_SESSION", c.session, 1);
    NamedMutex mutex(c.name);
    EXPECT_EQ(mutex.path(), c.expected) << c.name;
  }
  ::unsetenv("TESSALY_SESSION");
}

TEST(NamedMutex, LocalNamesOfTwoSessionsDoNotExcludeEachOther) {
  testsupport::TempMachine m;
  ::setenv("TESSALY_SESSION", "1", 1);
  NamedMutex one("Local\\same");
  ::setenv("TESSALY_SESSION", "2", 1);
  NamedMutex two("Local\\same");
  NamedMutex global("Global\\same");
  ::unsetenv("TESSALY_SESSION");
  ASSERT_EQ(one.wait(), WaitResult::Acquired);
  std::atomic<int> r2{-1}, rg{-1};
  std::thread([&] {
    r2 = static_cast<int>(two.wait(0));
    rg = static_cast<int>(global.wait(0));
    two.release();
    global.release();
  }).join();
  EXPECT_EQ(r2.load(), static_cast<int>(WaitResult::Acquired));
  EXPECT_EQ(rg.load(), static_cast<int>(WaitResult::Acquired));
  one.release();
}

TEST(NamedMutex, UnopenableObjectFileFails) {
  testsupport::TempMachine m;
  NamedMutex mutex("Global\\" + std::string(300, 'n'));  // a file name longer than the system takes
  EXPECT_EQ(mutex.wait(100), WaitResult::Failed);
  EXPECT_FALSE(mutex.heldInProcess());
}

// A folder, a link or a FIFO where the object file should be is never opened; the system moves
// it aside and makes its own file (other accounts: tests/security).
TEST(NamedMutex, SquattedObjectFileIsMovedAsideByTheSystem) {
  if (!platform::actsAsSystem()) GTEST_SKIP() << "the system's own behaviour";
  testsupport::TempMachine m;
  const std::string target = m.path("target");
  ASSERT_TRUE(platform::replaceFile(target, "keep\n"));
  const std::function<int(const std::string&)> plant[] = {
      [](const std::string& p) { return ::mkdir(p.c_str(), 0755); },
      [&](const std::string& p) { return ::symlink(target.c_str(), p.c_str()); },
      [](const std::string& p) { return ::mkfifo(p.c_str(), 0666); },
  };
  int i = 0;
  for (const auto& make : plant) {
    NamedMutex mutex("Global\\squatted" + std::to_string(i++));
    ASSERT_EQ(make(mutex.path()), 0) << mutex.path();
    ASSERT_EQ(mutex.wait(2000), WaitResult::Acquired) << mutex.path();
    struct stat st {};
    EXPECT_TRUE(::lstat(mutex.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) << "its own file now";
    mutex.release();
  }
  EXPECT_EQ(testsupport::readFile(target), "keep\n") << "the link's target untouched";
}

TEST(NamedMutex, ManyThreadsNeverOverlap) {
  testsupport::TempMachine m;
  NamedMutex mutex("Global\\contended");
  std::atomic<int> inside{0}, overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        platform::NamedMutexLock lock(mutex);
        if (inside.fetch_add(1) != 0) ++overlaps;
        std::this_thread::yield();
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
}

}  // namespace
