// Bad command lines of the project's tools: each is refused with a message that names what is
// wrong and a non-zero exit status, and nothing is made where the tool was pointed.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
