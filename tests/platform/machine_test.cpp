#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "platform/inifile.h"
#include "platform/machine.h"
#include "platform/machinelog.h"
#include "tests/support/machine_fixture.h"

namespace {

bool isDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Machine, InitMakesLayoutAndDefaults) {
  testsupport::TempMachine m;
  for (const char* sub : {"registry", "drive_c", "devices/usb", "devices/disk", "devices/drives", "devices/com",
                          "objects", "sessions", "log"})
    EXPECT_TRUE(isDir(m.path(sub))) << sub;
  platform::MachineInfo info = platform::machineInfo();
  EXPECT_EQ(info.defaultLangId, 1033);
  EXPECT_EQ(info.ansiCodePage, 936);
  EXPECT_FALSE(info.computerName.empty());
}

TEST(Machine, InitKeepsExistingValues) {
  testsupport::TempMachine m;
  ASSERT_TRUE(platform::setMachineValue("defaultLangId", "2052"));
  ASSERT_TRUE(platform::initMachine(m.dir()));
  EXPECT_EQ(platform::machineInfo().defaultLangId, 2052);
}

TEST(Machine, ToolInitMakesFolder) {
  testsupport::TempDir tmp;
  std::string out;
  EXPECT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-machine"), {"init", tmp.path("m")}, &out), 0) << out;
  EXPECT_TRUE(platform::isMachine(tmp.path("m")));
  EXPECT_NE(testsupport::runTool(testsupport::toolPath("tessaly-machine"), {"frobnicate"}, &out), 0);
  EXPECT_NE(out.find("unknown command"), std::string::npos);
}

TEST(IniFile, NamesAreCaseInsensitiveAndRoundTrip) {
  testsupport::TempDir tmp;
  platform::IniFile f;
  f.set("Sec", "Key", "v1");
  f.set("sec", "KEY", "v2");
  f.set("other", "a", "x = y");
  ASSERT_TRUE(f.save(tmp.path("a.ini")));
  platform::IniFile g;
  ASSERT_TRUE(g.load(tmp.path("a.ini")));
  EXPECT_EQ(g.value("SEC", "key"), "v2");
  EXPECT_EQ(g.value("other", "A"), "x = y");
  EXPECT_EQ(g.keys("sec").size(), 1u);
}

TEST(MachineLog, ConcurrentAppendsKeepWholeLines) {
  testsupport::TempMachine m;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) platform::appendMachineLog("test", "thread " + std::to_string(t) + " line");
    });
  for (auto& th : threads) th.join();
  auto lines = platform::readMachineLog("test");
  ASSERT_EQ(lines.size(), 200u);
  for (const auto& l : lines) EXPECT_EQ(l.rfind("thread ", 0), 0u);
}

}  // namespace
