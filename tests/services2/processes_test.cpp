// The screen-saver stopper and the machine's process snapshot, with real processes: copies of
// sleep and sh under screen-saver names, started on this test's machine.
#include "app/services/processhelper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QWindow>

#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/machinelog.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "tests/support/machine_fixture.h"

namespace {

bool alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool waitGone(int pid) {
  for (int i = 0; i < 300 && alive(pid); ++i) platform::sleepMs(10);
  return !alive(pid);
}

class ProcessTest : public ::testing::Test {
 protected:
  // A copy of a system program under another name.
  std::string program(const std::string& from, const std::string& name) {
    std::string path = bin_.path(name);
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    out << in.rdbuf();
    out.close();
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // Waits until the process shows in the snapshot with the executable's name (it has run exec).
  bool inSnapshot(int pid, const std::string& exeFile) {
    for (int i = 0; i < 300; ++i) {
      for (const platform::ProcessEntry& e : platform::processSnapshot())
        if (static_cast<int>(e.pid) == pid && e.exeFile == exeFile) return true;
      platform::sleepMs(10);
    }
    return false;
  }
  std::vector<std::string> commands() { return platform::readMachineLog("commands"); }

  testsupport::TempMachine m_;
  testsupport::TempDir bin_;
};

TEST_F(ProcessTest, SnapshotHoldsTheMachinesProcessesOnly) {
  testsupport::ChildProcess ours, other;
  ASSERT_TRUE(ours.start(program("/bin/sleep", "ours.exe"), {"30"}));
  std::string otherMachine = bin_.path("other-machine");
  ASSERT_TRUE(
      other.start("/usr/bin/env", {"TESSALY_MACHINE=" + otherMachine, program("/bin/sleep", "other.exe"), "30"}));
  ASSERT_TRUE(inSnapshot(ours.pid(), "ours.exe"));
  platform::sleepMs(50);
  bool sawOther = false, sawOurs = false;
  uint32_t last = 0;
  for (const platform::ProcessEntry& e : platform::processSnapshot()) {
    EXPECT_GT(e.pid, last) << "ascending process ids";
    last = e.pid;
    if (static_cast<int>(e.pid) == other.pid()) sawOther = true;
    if (static_cast<int>(e.pid) == ours.pid()) {
      sawOurs = true;
      EXPECT_EQ(e.exeFile, "ours.exe");
      EXPECT_EQ(e.imagePath, platform::windowsPath(bin_.path("ours.exe")));
      EXPECT_EQ(e.parentPid, static_cast<uint32_t>(::getpid()));
    }
  }
  EXPECT_TRUE(sawOurs);
  EXPECT_FALSE(sawOther);
  // Another machine's process cannot be ended from here.
  EXPECT_EQ(platform::runCommandLine("taskkill /F /PID " + std::to_string(other.pid())), 128);
  EXPECT_TRUE(other.running());
}

TEST_F(ProcessTest, NoScreenSaverStartsNothing) {
  testsupport::ChildProcess plain;
  ASSERT_TRUE(plain.start(program("/bin/sleep", "notepad.exe"), {"30"}));
  ASSERT_TRUE(inSnapshot(plain.pid(), "notepad.exe"));
  ProcessHelper().killScreenSaver();
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(plain.running());
}

TEST_F(ProcessTest, FirstScreenSaverIsEndedWithItsChildrenAndTheSecondStays) {
  std::string kid = program("/bin/sleep", "kid");
  testsupport::ChildProcess first, second;
  // The first saver (upper-case suffix) runs a child of its own.
  ASSERT_TRUE(first.start(program("/bin/sh", "Bubbles.SCR"), {"-c", kid + " 30 & wait"}));
  std::string mystify = program("/bin/sleep", "mystify.scr");
  ASSERT_TRUE(second.start(mystify, {"30"}));
  // The snapshot's order is the process ids'; after a wrap of the ids, start the second again.
  for (int i = 0; i < 5 && second.pid() < first.pid(); ++i) {
    second.kill();
    ASSERT_TRUE(second.start(mystify, {"30"}));
  }
  ASSERT_TRUE(inSnapshot(first.pid(), "Bubbles.SCR"));
  ASSERT_TRUE(inSnapshot(second.pid(), "mystify.scr"));
  int kidPid = -1;
  for (int i = 0; i < 300 && kidPid < 0; ++i) {
    for (const platform::ProcessEntry& e : platform::processSnapshot())
      if (static_cast<int>(e.parentPid) == first.pid() && e.exeFile == "kid") kidPid = static_cast<int>(e.pid);
    if (kidPid < 0) platform::sleepMs(10);
  }
  ASSERT_GT(kidPid, 0);
  ASSERT_LT(first.pid(), second.pid());

  ProcessHelper().killScreenSaver();
  std::vector<std::string> log = commands();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "taskkill /F /PID " + std::to_string(first.pid()) + " /T\texit=0");
  EXPECT_GE(first.wait(3000), 0);
  EXPECT_TRUE(waitGone(kidPid)) << "the saver's child is ended with it";
  EXPECT_TRUE(second.running());
}

TEST_F(ProcessTest, KillByNameEndsTheFirstExactMatch) {
  testsupport::ChildProcess a, b;
  ASSERT_TRUE(a.start(program("/bin/sleep", "worker.exe"), {"30"}));
  ASSERT_TRUE(b.start(program("/bin/sleep", "Worker2.exe"), {"30"}));
  ASSERT_TRUE(inSnapshot(a.pid(), "worker.exe"));
  ASSERT_TRUE(inSnapshot(b.pid(), "Worker2.exe"));
  ProcessHelper().killProcessByName("WORKER2.EXE");
  EXPECT_TRUE(commands().empty()) << "the name is compared exactly";
  ProcessHelper().killProcessByName("Worker2.exe");
  EXPECT_GE(b.wait(3000), 0);
  EXPECT_TRUE(a.running());
}

TEST_F(ProcessTest, CommandProcessorRunsOnlyWhatItKnows) {
  testsupport::ChildProcess victim;
  ASSERT_TRUE(victim.start(program("/bin/sleep", "victim.exe"), {"30"}));
  ASSERT_TRUE(inSnapshot(victim.pid(), "victim.exe"));
  struct Case {
    std::string line;
    int rc;
  } cases[] = {
      {"del /Q C:\\*", 9009},
      {"taskkill /F /PID " + std::to_string(victim.pid()) + " & del x", 1},
      {"taskkill /F /PID abc", 1},
      {"taskkill /F", 1},
      {"", 9009},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::runCommandLine(c.line), c.rc) << c.line;
  EXPECT_TRUE(victim.running());
  EXPECT_EQ(commands().size(), 5u);
  EXPECT_EQ(platform::runCommandLine("TASKKILL /pid " + std::to_string(victim.pid())), 0);
  EXPECT_GE(victim.wait(3000), 0);
}

TEST_F(ProcessTest, WindowProcessPathOfOurOwnWindow) {
  QWindow window;
  window.create();
  QString text = "path: ";
  EXPECT_EQ(ProcessHelper().windowProcessPath(static_cast<quintptr>(window.winId()), text), 0u);
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(text, "path: " + QString::fromStdString(platform::windowsPath(self)));

  QString untouched = "x";
  EXPECT_EQ(ProcessHelper().windowProcessPath(0, untouched), 1400u);
  EXPECT_EQ(ProcessHelper().windowProcessPath(static_cast<quintptr>(window.winId()) + 12345, untouched), 1400u);
  EXPECT_EQ(untouched, "x");
}

}  // namespace
