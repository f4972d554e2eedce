// Bad command lines of the project's tools: each is refused with a message that names what is
// wrong and a non-zero exit status, and nothing is made where the tool was pointed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/wait.h"

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

TEST(ToolsBadInput, RefusedWithAMessageAndANonZeroExit) {
  testsupport::TempMachine machine;
  testsupport::TempDir d;
  const std::string missing = d.path("nowhere/machine");
  const std::string file = d.path("plain-file");
  const std::string folder = d.path("empty-folder");
  std::ofstream(file) << "not a folder\n";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

  struct Case {
    std::string tool;
    std::vector<std::string> args;
    int exit;
    std::string says;
    std::string stillAbsent;  // a path the tool must not have made
  } cases[] = {
      {"tessaly-machine", {"users"}, 0, "", ""},  // the test's own machine
      {"tessaly-machine", {"users", "--machine", missing}, 2, "no machine folder " + missing, missing},
      {"tessaly-machine", {"users", "--machine", file}, 2, file + " is not a folder", ""},
      {"tessaly-machine", {"users", "--machine", folder}, 2, folder + " is not a machine folder", ""},
      {"tessaly-machine", {"users", "--machine"}, 2, "--machine needs a folder", ""},
      {"tessaly-machine", {"install", "--machine", missing}, 2, "no machine folder " + missing, missing},
      {"tessaly-machine", {"install", "--machine", file}, 2, file + " is not a folder", ""},
      {"tessaly-machine",
       {"install", "--machine", folder},
       2,
       folder + " is not a machine folder",
       folder + "/drive_c"},
      {"tessaly-machine",
       {"install", "--lib-dir", missing},
       2,
       "--lib-dir " + missing + " is not a folder",
       machine.path("drive_c/Program Files/KOVATech")},
      {"tessaly-machine", {"install", "--lib-dir", file}, 2, "--lib-dir " + file + " is not a folder", ""},
      {"tessaly-logonhost", {"--scenario", "logon", "--wait-ms", "abc"}, 2, "--wait-ms takes milliseconds", ""},
      {"tessaly-logonhost", {"--scenario", "logon", "--wait-ms", "-5"}, 2, "--wait-ms takes milliseconds", ""},
      {"tessaly-logonhost", {"--scenario", "logon", "--wait-ms", "15s"}, 2, "--wait-ms takes milliseconds", ""},
      {"tessaly-spxprobe", {"--com", "0"}, 2, "--com takes a COM port number 1..16", ""},
      {"tessaly-spxprobe", {"--com", "99"}, 2, "--com takes a COM port number 1..16", ""},
      {"tessaly-spxprobe", {"--com", "17"}, 2, "--com takes a COM port number 1..16", ""},
      {"tessaly-spxprobe", {"--com", "abc"}, 2, "--com takes a COM port number 1..16", ""},
      {"tessaly-spxprobe", {"--baud", "abc"}, 2, "--baud takes a multiple of 9600 baud 1..12", ""},
      {"tessaly-spxprobe", {"--baud", "13"}, 2, "--baud takes a multiple of 9600 baud 1..12", ""},
      {"tessaly-modsim", {"--serial", "17"}, 2, "--serial takes a COM port number 1..16", ""},
      {"tessaly-modsim", {"--serial", "0"}, 2, "--serial takes a COM port number 1..16", ""},
      {"tessaly-modsim", {"--usb", "--state", folder}, 2, "--state " + folder + ": not a file", ""},
      {"tessaly-modsim",
       {"--usb", "--state", missing + "/modsim.state"},
       2,
       "its folder " + missing + " does not exist",
       missing},
      {"tessaly-modsim", {"--usb", "--state", file + "/modsim.state"}, 2, file + " is not a folder", ""},
  };
  for (const Case& c : cases) {
    const std::string line = c.tool + " " + ::testing::PrintToString(c.args);
    std::string out;
    EXPECT_EQ(testsupport::runTool(testsupport::toolPath(c.tool), c.args, &out, 20000), c.exit) << line << "\n" << out;
    if (!c.says.empty()) EXPECT_NE(out.find(c.says), std::string::npos) << line << "\n" << out;
    if (!c.stillAbsent.empty()) EXPECT_FALSE(exists(c.stillAbsent)) << line << " made " << c.stillAbsent;
  }
  // The plain file is as it was.
  EXPECT_EQ(testsupport::readFile(file), "not a folder\n");
}

// The administrator's tools on paths and numbers they cannot take: a message, a non-zero exit (no
// abort), and nothing written, neither in the machine nor in the shell's current folder.
TEST(ToolsBadInput, PathsAndNumbersTheToolsCannotTakeWriteNothing) {
  testsupport::TempMachine machine;
  testsupport::TempDir d;
  const std::string cwd = d.path("shell-folder");
  ASSERT_EQ(::mkdir(cwd.c_str(), 0700), 0);
  ASSERT_TRUE(::mkdir(machine.path("drive_c").c_str(), 0755) == 0 || errno == EEXIST);
  ASSERT_TRUE(::mkdir(machine.path("drive_c/Windows").c_str(), 0755) == 0 || errno == EEXIST);
  ASSERT_EQ(::mkfifo(machine.path("drive_c/fifo.lnk").c_str(), 0600), 0);
  std::ofstream(machine.path("drive_c/big.lnk")) << std::string((1 << 20) + 1, 'L');
  std::ofstream(machine.path("drive_c/text.lnk")) << "not a shell link\n";
  const std::string missingMachine = d.path("no-machine");

  struct Case {
    std::vector<std::string> args;  // of tessaly-machine, or of the probe with the machine below
    int exit;
    std::string says;
    std::string stillAbsent;  // a path the tool must not have made
    std::string probeMachine = std::string();
  } cases[] = {
      {{"shortcut-show", "C:\\Windows"}, 1, "is a folder", ""},
      {{"shortcut-show", "Z:/proc/self\\mem"}, 1, "shortcut-show: /proc/self/mem", ""},
      {{"shortcut-show", "C:\\fifo.lnk"}, 1, "is not a regular file", ""},
      {{"shortcut-show", "C:\\big.lnk"}, 1, "is larger than 262144 bytes", ""},
      {{"shortcut-show", "C:\\text.lnk"}, 1, "C:\\text.lnk is not a shell link", ""},
      {{"shortcut-show", "C:\\missing.lnk"}, 1, "No such file", ""},
      {{"shortcut-show", "relative.lnk"}, 2, "'relative.lnk' is not a full Windows path", ""},
      {{"shortcut", "C:\\x.lnk", "C:\\t.exe", "--icon-index", "99999999999"},
       2,
       "icon index '99999999999' is out of range",
       machine.path("drive_c/x.lnk")},
      {{"shortcut", "C:\\x.lnk", "C:\\t.exe", "--icon-index", "-2147483649"},
       2,
       "is out of range",
       machine.path("drive_c/x.lnk")},
      {{"shortcut", "C:\\x.lnk", "C:\\t.exe", "--icon-index", "999999999999999999999"},
       2,
       "is out of range",
       machine.path("drive_c/x.lnk")},
      {{"shortcut", "relative.lnk", "C:\\t.exe"},
       2,
       "'relative.lnk' is not a full Windows path",
       cwd + "/relative.lnk"},
      {{"shortcut", "sub\\x.lnk", "C:\\t.exe"}, 2, "is not a full Windows path", cwd + "/sub"},
      {{"users", "extra"}, 2, "users: unexpected argument 'extra'", ""},
      {{}, 1, "no machine folder " + missingMachine, missingMachine, missingMachine},
  };
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  for (const Case& c : cases) {
    const std::string line = ::testing::PrintToString(c.args);
    std::string out;
    int status;
    if (c.probeMachine.empty()) {
      status = testsupport::runTool(testsupport::toolPath("tessaly-machine"), c.args, &out, 20000);
    } else {
      ::setenv("TESSALY_MACHINE", c.probeMachine.c_str(), 1);
      status = testsupport::runTool(testsupport::toolPath("tessaly-spxprobe"), c.args, &out, 20000);
      ::setenv("TESSALY_MACHINE", machine.dir().c_str(), 1);
    }
    EXPECT_EQ(status, c.exit) << line << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << line << "\n" << out;
    if (!c.stillAbsent.empty()) EXPECT_FALSE(exists(c.stillAbsent)) << line << " made " << c.stillAbsent;
  }
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(testsupport::runTool("/bin/rmdir", {cwd}), 0) << "the shell's folder got an entry";
  // A full path still works, and an index in range is kept.
  std::string out;
  ASSERT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-machine"),
                                 {"shortcut", "C:\\x.lnk", "C:\\t.exe", "--icon-index", "-2147483648"}, &out),
            0)
      << out;
  ASSERT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-machine"), {"shortcut-show", "C:\\x.lnk"}, &out), 0);
  EXPECT_NE(out.find("iconIndex=-2147483648\n"), std::string::npos) << out;
}

}  // namespace
