#include "app/services/controlcenterbo.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "app/services/settingsstore.h"
#include "platform/machinelog.h"
#include "tests/service/service_fixture.h"

namespace {

using servicetest::fileLines;
using servicetest::waitForFile;

AppEntry app(const QString& path, const QString& args) {
  AppEntry e;
  e.insert("appPath", path);
  e.insert("appName", "name");
  e.insert("iconPath", "");
  e.insert("iconIndex", "0");
  e.insert("args", args);
  return e;
}

class ControlCenterBOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_unique<SettingsStore>(QString::fromStdString(m_.folder));
    ::setenv("MARK_DIR", marks_.dir().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("MARK_DIR"); }

  // A program on drive C: that records its name and arguments in $MARK_DIR/<mark>, after
  // waiting for $MARK_DIR/<mark>.go when wait is set.
  QString program(const std::string& windowsPath, const std::string& mark, bool wait = false) {
    std::string path = platform::linuxPath(windowsPath);
    std::string cmd = "mkdir -p \"$(dirname '" + path + "')\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ofstream out(path);
    out << "#!/bin/sh\n";
    if (wait) out << "while [ ! -e \"$MARK_DIR/" << mark << ".go\" ]; do sleep 0.01; done\n";
    out << "printf '%s\\n' \"$@\" > \"$MARK_DIR/" << mark << ".tmp\"\n"
        << "mv \"$MARK_DIR/" << mark << ".tmp\" \"$MARK_DIR/" << mark << "\"\n";
    out.close();
    ::chmod(path.c_str(), 0755);
    return QString::fromStdString(windowsPath);
  }

  testsupport::InstalledMachine m_{testsupport::Install().users()};
  testsupport::TempDir marks_;
  std::unique_ptr<SettingsStore> settings_;
};

TEST_F(ControlCenterBOTest, FingerWithoutAGroupStartsNothing) {
  ControlCenterBO bo(m_.db.get(), settings_.get());
  EXPECT_EQ(bo.startApp(1, 2), 0);
  EXPECT_TRUE(platform::readMachineLog("launch").empty());
}

TEST_F(ControlCenterBOTest, StartsTheGroupInOrderAndCountsEveryEntry) {
  QString first = program("C:\\Apps\\中文 文件夹\\first.sh", "first");
  QString second = program("C:\\Apps\\second.sh", "second");
  settings_->setFingerApps(m_.aliceSlot, 0, 2, {app(first, "\"参数 一\" two"), app("   ", "ignored"), app(second, "")});
  // Another user's group and another finger of alice's stay untouched.
  settings_->setFingerApps(m_.bobSlot, 0, 2, {app(program("C:\\Apps\\bob.sh", "bob"), "")});
  settings_->setFingerApps(m_.aliceSlot, 1, 2, {app(program("C:\\Apps\\right.sh", "right"), "")});

  ControlCenterBO bo(m_.db.get(), settings_.get());
  EXPECT_EQ(bo.startApp(0, 2), 3);

  ASSERT_TRUE(waitForFile(marks_.path("first")));
  ASSERT_TRUE(waitForFile(marks_.path("second")));
  EXPECT_EQ(fileLines(marks_.path("first")), (std::vector<std::string>{"参数 一", "two"}));
  EXPECT_EQ(fileLines(marks_.path("second")), std::vector<std::string>{""}) << "no parameters at all";
  std::vector<std::string> log = platform::readMachineLog("launch");
  ASSERT_EQ(log.size(), 2u) << "the blank entry is skipped";
  EXPECT_NE(log[0].find("\tfile=C:\\Apps\\中文 文件夹\\first.sh\t"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find("\tfile=C:\\Apps\\second.sh\t"), std::string::npos) << log[1];
  platform::sleepMs(100);
  EXPECT_FALSE(servicetest::fileExists(marks_.path("bob")));
  EXPECT_FALSE(servicetest::fileExists(marks_.path("right")));
}

TEST_F(ControlCenterBOTest, PathsAreHandedOverAsStoredAndFailuresDoNotStopTheGroup) {
  QString ok = program("C:\\Apps\\ok.sh", "ok");
  settings_->setFingerApps(m_.aliceSlot, 1, 5,
                           {app(" " + ok, ""), app("C:\\Apps\\missing.exe", "x"), app(ok, "after")});
  ControlCenterBO bo(m_.db.get(), settings_.get());
  EXPECT_EQ(bo.startApp(1, 5), 3);
  ASSERT_TRUE(waitForFile(marks_.path("ok")));
  EXPECT_EQ(fileLines(marks_.path("ok")), std::vector<std::string>{"after"});
  std::vector<std::string> log = platform::readMachineLog("launch");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].find("\tfile= C:\\Apps\\ok.sh\t"), std::string::npos) << "the blank is kept: " << log[0];
  EXPECT_EQ(log[0].rfind("error=", 0), 0u);
  EXPECT_EQ(log[1].rfind("error=", 0), 0u);
  EXPECT_EQ(log[2].rfind("pid=", 0), 0u);
}

TEST_F(ControlCenterBOTest, DoesNotWaitForAProgramToComeUp) {
  QString slow = program("C:\\Apps\\slow.sh", "slow", true);
  QString quick = program("C:\\Apps\\quick.sh", "quick");
  settings_->setFingerApps(m_.aliceSlot, 0, 1, {app(slow, "s"), app(quick, "q")});
  ControlCenterBO bo(m_.db.get(), settings_.get());
  EXPECT_EQ(bo.startApp(0, 1), 2);
  ASSERT_TRUE(waitForFile(marks_.path("quick"))) << "the second program was held up by the first";
  EXPECT_FALSE(servicetest::fileExists(marks_.path("slow")));
  std::ofstream(marks_.path("slow.go")) << "go\n";
  EXPECT_TRUE(waitForFile(marks_.path("slow")));
}

TEST_F(ControlCenterBOTest, UserWithoutARowStartsNothing) {
  settings_->setFingerApps(0, 0, 1, {app(program("C:\\Apps\\slot0.sh", "slot0"), "")});
  std::string error;
  ASSERT_TRUE(platform::addAccount("carol", "pw", false, {}, 0, &error)) << error;
  ::setenv("TESSALY_USER", "carol", 1);
  DbHelper db(m_.folder + "/data/Velorin.db");
  ControlCenterBO bo(&db, settings_.get());
  EXPECT_EQ(bo.startApp(0, 1), 0);
  EXPECT_TRUE(platform::readMachineLog("launch").empty());
}

}  // namespace
