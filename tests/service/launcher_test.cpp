#include "platform/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/machinelog.h"
#include "platform/paths.h"
#include "tests/support/machine_fixture.h"

namespace {

std::vector<std::string> readLines(const std::string& path, int timeoutMs = 5000) {
  struct stat st {};
  for (int waited = 0; waited < timeoutMs && ::stat(path.c_str(), &st) != 0; waited += 5) platform::sleepMs(5);
  platform::sleepMs(20);  // let the writer finish
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A program on the machine's C: drive that writes its arguments, one a line, to the file named
// by its first argument (written beside and renamed, so a reader sees all of it or nothing).
std::string installRecorder(const testsupport::TempMachine& m, const std::string& windowsPath) {
  std::string path = platform::linuxPath(windowsPath);
  std::string dir = path.substr(0, path.rfind('/'));
  std::string cmd = "mkdir -p '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::ofstream(path) << "#!/bin/sh\nout=\"$1\"\nshift\nprintf '%s\\n' \"$@\" > \"$out.tmp\"\n"
                         "mv \"$out.tmp\" \"$out\"\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(Launcher, SplitsParametersByTheRuntimeRules) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"\"\"", {""}},
      {"a\\\\\\\"b", {"a\\\"b"}},           // a\\\"b -> a\"b
      {"\"a\\\\\" b", {"a\\", "b"}},        // "a\\" b -> a\ and b
      {"C:\\dir\\ x", {"C:\\dir\\", "x"}},  // backslashes without a quote stay
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"中文 \"文件 夹\"", {"中文", "文件 夹"}},
      {"a\"b c\"d", {"ab cd"}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::splitWindowsArguments(c.text), c.args) << c.text;
}

TEST(Launcher, StartsAWindowsPathWithItsArgumentsAndNoShell) {
  testsupport::TempMachine m;
  testsupport::TempDir out;
  std::string program = "C:\\Program Files\\工具\\rec.sh";
  std::string linux = installRecorder(m, program);
  std::string outFile = out.path("args");
  std::string params = "\"" + outFile + "\" \"中文 参数\" $(touch " + out.path("pwned") + ") ;x";
  platform::LaunchResult r = platform::shellOpen(program, params);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_GT(r.pid, 0);
  EXPECT_EQ(r.path, linux);
  std::vector<std::string> expected = {"中文 参数", "$(touch", out.path("pwned") + ")", ";x"};
  EXPECT_EQ(readLines(outFile), expected);
  struct stat st {};
  EXPECT_NE(::stat(out.path("pwned").c_str(), &st), 0) << "the parameters went through a shell";

  std::vector<std::string> log = platform::readMachineLog("launch");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "pid=" + std::to_string(r.pid) + "\tfile=" + program + "\tpath=" + linux + "\targs=" + params);
  // Detached: this process has no child left to reap.
  platform::sleepMs(50);
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Launcher, FailedStartsAreReportedAndLogged) {
  testsupport::TempMachine m;
  struct Case {
    std::string file;
    int error;
  } cases[] = {
      {"C:\\missing\\app.exe", ENOENT},
      {" C:\\Program Files\\x.exe", ENOENT},  // the blank is kept
      {"", ENOENT},
  };
  for (const Case& c : cases) {
    platform::LaunchResult r = platform::shellOpen(c.file, "a");
    EXPECT_FALSE(r.started) << c.file;
    EXPECT_EQ(r.error, c.error) << c.file;
  }
  std::vector<std::string> log = platform::readMachineLog("launch");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].rfind("error=", 0), 0u);
  EXPECT_NE(log[1].find("\tfile= C:\\Program Files\\x.exe\t"), std::string::npos) << log[1];
}

TEST(Launcher, NonExecutableFilesGoToTheOpener) {
  testsupport::TempMachine m;
  testsupport::TempDir out;
  std::string opener = installRecorder(m, "C:\\opener.sh");
  std::string doc = platform::linuxPath("C:\\doc.txt");
  std::ofstream(doc) << "text\n";
  // The opener gets the document as its only argument: here it is the recorder, whose output
  // file is the document's name plus ".seen".
  std::string wrapper = out.path("open.sh");
  std::ofstream(wrapper) << "#!/bin/sh\nexec '" << opener << "' \"$1.seen\" \"$1\"\n";
  ::chmod(wrapper.c_str(), 0755);
  ::setenv("TESSALY_OPENER", wrapper.c_str(), 1);
  platform::LaunchResult r = platform::shellOpen("C:\\doc.txt", "ignored");
  ::unsetenv("TESSALY_OPENER");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(readLines(doc + ".seen"), std::vector<std::string>{doc});
}

TEST(Launcher, LaunchProgramTakesReadyArguments) {
  testsupport::TempMachine m;
  testsupport::TempDir out;
  std::string program = installRecorder(m, "C:\\rec.sh");
  platform::LaunchResult r = platform::launchProgram(program, {out.path("o"), "a b", "\"q\""});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(readLines(out.path("o")), (std::vector<std::string>{"a b", "\"q\""}));
}

}  // namespace
