#include "platform/shelllink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/icons.h"
#include "platform/paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/wait.h"

namespace {

void touch(const std::string& path) {
  platform::makeFolders(path.substr(0, path.rfind('/')));
  std::ofstream(path) << "x";
}

using testsupport::readFile;

class ShellLinkTest : public ::testing::Test {
 protected:
  testsupport::TempMachine m_;
};

TEST_F(ShellLinkTest, WrittenLinkReadsBackWithEveryField) {
  platform::ShellLink link;
  link.path = "C:\\Program Files\\中文 工具\\tool.exe";
  link.arguments = "--open \"C:\\a b\\c.txt\"";
  link.iconLocation = "C:\\Program Files\\中文 工具\\tool.ico";
  link.iconIndex = 3;
  link.workingDir = "C:\\Program Files\\中文 工具";
  link.description = "工具";
  std::string file = m_.path("tool.lnk"), error;
  ASSERT_TRUE(platform::writeShellLink(file, link, &error)) << error;

  platform::ShellLink back;
  ASSERT_TRUE(platform::readShellLink(file, &back, &error)) << error;
  EXPECT_EQ(back.path, link.path);
  EXPECT_EQ(back.arguments, link.arguments);
  EXPECT_EQ(back.iconLocation, link.iconLocation);
  EXPECT_EQ(back.iconIndex, 3);
  EXPECT_EQ(back.workingDir, link.workingDir);
  EXPECT_EQ(back.description, link.description);

  // The header is the shell's: size 0x4C and the link class id.
  std::string bytes = readFile(file);
  ASSERT_GE(bytes.size(), 76u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x4C\0\0\0", 4));
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x01\x14\x02\x00", 4));
}

// A link as older shells write it: ANSI strings, a location block without Unicode paths, a
// target ID list in front (skipped), the path split into base and suffix.
TEST_F(ShellLinkTest, ReadsAnsiLinkWithIdListAndPathSuffix) {
  auto u16 = [](std::string* s, unsigned v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>(v >> 8));
  };
  auto u32 = [&](std::string* s, unsigned v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  std::string ansiBase = platform::toMultiByte(platform::utf8ToUtf16("C:\\游戏\\"));
  std::string f;
  u32(&f, 0x4C);
  f += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  u32(&f, 0x1 | 0x2 | 0x20);  // ID list, location block, arguments; not Unicode
  f.append(4 + 24 + 4, '\0');
  u32(&f, 7);  // icon index
  u32(&f, 1);
  f.append(12, '\0');
  u16(&f, 4);  // ID list of 4 bytes: one empty item and the terminator
  u16(&f, 0);
  u16(&f, 0);
  std::string info;
  unsigned baseOff = 0x1C + 17, suffixOff = baseOff + static_cast<unsigned>(ansiBase.size()) + 1;
  std::string suffix = "play.exe";
  u32(&info, suffixOff + static_cast<unsigned>(suffix.size()) + 1);
  u32(&info, 0x1C);
  u32(&info, 1);
  u32(&info, 0x1C);
  u32(&info, baseOff);
  u32(&info, 0);
  u32(&info, suffixOff);
  u32(&info, 17);
  u32(&info, 3);
  u32(&info, 0);
  u32(&info, 16);
  info.push_back('\0');
  info += ansiBase + std::string(1, '\0') + suffix + std::string(1, '\0');
  f += info;
  u16(&f, 3);
  f += "-x1";
  u32(&f, 0);
  std::string file = m_.path("old.lnk");
  ASSERT_TRUE(platform::replaceFile(file, f));

  platform::ShellLink link;
  std::string error;
  ASSERT_TRUE(platform::readShellLink(file, &link, &error)) << error;
  EXPECT_EQ(link.path, "C:\\游戏\\play.exe");
  EXPECT_EQ(link.arguments, "-x1");
  EXPECT_EQ(link.iconIndex, 7);
  EXPECT_TRUE(link.iconLocation.empty());
}

TEST_F(ShellLinkTest, BadFilesAreRefusedWithAReason) {
  platform::ShellLink good;
  good.path = "C:\\x.exe";
  good.arguments = "abc";
  std::string goodFile = m_.path("good.lnk"), error;
  ASSERT_TRUE(platform::writeShellLink(goodFile, good, &error));
  std::string bytes = readFile(goodFile);

  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"text", "[InternetShortcut]\nURL=http://x\n"},
      {"header only", bytes.substr(0, 76)},
      {"cut in the location block", bytes.substr(0, 100)},
      {"cut in the strings", bytes.substr(0, bytes.size() - 6)},
  };
  for (const Case& c : cases) {
    std::string file = m_.path(std::string("bad-") + c.name + ".lnk");
    ASSERT_TRUE(platform::replaceFile(file, c.content));
    platform::ShellLink link;
    link.path = "unchanged";
    error.clear();
    EXPECT_FALSE(platform::readShellLink(file, &link, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(link.path, "unchanged") << c.name;
  }
  EXPECT_FALSE(platform::readShellLink(m_.path("missing.lnk"), nullptr, &error));
}

TEST_F(ShellLinkTest, ShortNamesFollowTheEightDotThreeRule) {
  std::string dir = m_.path("drive_c/Short");
  for (const char* n : {"Program Files", "Program Files (x86)", "app.exe", "README.TXT", "Uninstall Tool.exe",
                        "my.setup.file.exe", "中文.exe", "a+b.exe", ".hidden"})
    touch(dir + "/" + n);
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Program Files", "PROGRA~1"},
      {"Program Files (x86)", "PROGRA~2"},
      {"app.exe", "app.exe"},
      {"README.TXT", "README.TXT"},
      {"Uninstall Tool.exe", "UNINST~1.EXE"},
      {"my.setup.file.exe", "MYSETU~1.EXE"},
      {"中文.exe", "__~1.EXE"},
      {"a+b.exe", "A_B~1.EXE"},
      {".hidden", "HIDDEN~1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::shortName(dir, c.name), c.expected) << c.name;
    if (std::string(c.expected) != c.name) EXPECT_EQ(platform::entryByShortName(dir, c.expected), c.name) << c.name;
  }
  EXPECT_EQ(platform::entryByShortName(dir, "NOSUCH~1"), "");
}

TEST_F(ShellLinkTest, ShortPathOfExistingPathAndBackToTheFile) {
  touch(m_.path("drive_c/Program Files/Long Folder Name/Uninstall Me.exe"));
  std::string s = platform::shortPathName("C:\\Program Files\\Long Folder Name\\Uninstall Me.exe");
  EXPECT_EQ(s, "C:\\PROGRA~1\\LONGFO~1\\UNINST~1.EXE");
  // The short form leads to the same file.
  EXPECT_EQ(platform::linuxPath(s), m_.path("drive_c/Program Files/Long Folder Name/Uninstall Me.exe"));
  // Any case, and a path that is already short.
  EXPECT_EQ(platform::shortPathName("c:/program files/long folder name/uninstall me.exe"), s);
  EXPECT_EQ(platform::shortPathName(s), s);
  EXPECT_EQ(platform::shortPathName("C:\\Program Files\\Long Folder Name\\missing.exe"), "");
  EXPECT_EQ(platform::shortPathName("relative\\x.exe"), "");
}

TEST_F(ShellLinkTest, IconsAreImageFilesBesideTheProgram) {
  touch(m_.path("drive_c/App/app.exe"));
  touch(m_.path("drive_c/App/app.exe.ico"));
  touch(m_.path("drive_c/App/app.exe.1.ico"));
  touch(m_.path("drive_c/App/app.exe.3.ico"));  // after a gap: not counted
  touch(m_.path("drive_c/App/plain.exe"));
  touch(m_.path("drive_c/App/logo.PNG"));
  EXPECT_EQ(platform::iconCount("C:\\App\\app.exe"), 2);
  EXPECT_EQ(platform::iconFile("C:\\App\\app.exe", 0), m_.path("drive_c/App/app.exe.ico"));
  EXPECT_EQ(platform::iconFile("C:\\App\\app.exe", 1), m_.path("drive_c/App/app.exe.1.ico"));
  EXPECT_EQ(platform::iconFile("C:\\App\\app.exe", 2), "");
  EXPECT_EQ(platform::iconFile("C:\\App\\app.exe", -1), "");
  EXPECT_EQ(platform::iconCount("C:\\App\\plain.exe"), 0);
  EXPECT_EQ(platform::iconCount("C:\\App\\logo.PNG"), 1);
  EXPECT_EQ(platform::iconFile("C:\\App\\logo.png", 0), m_.path("drive_c/App/logo.PNG"));
  EXPECT_EQ(platform::iconCount("C:\\App\\missing.exe"), 0);
  EXPECT_EQ(platform::iconCount(""), 0);
}

}  // namespace

namespace {

// The installation stand-in puts shortcuts on the machine.
TEST(MachineShortcut, MakesAndShowsALink) {
  testsupport::TempMachine m;
  std::string tool = testsupport::toolPath("tessaly-machine"), out;
  std::ofstream(m.path("drive_c/app.exe")) << "x";
  std::string link = "C:\\Users\\Public\\Desktop\\My App.lnk";
  ASSERT_EQ(testsupport::runTool(tool, {"shortcut", link, "C:\\app.exe", "--args", "-q 1", "--icon-index", "2"}, &out),
            0)
      << out;
  platform::ShellLink read;
  std::string error;
  ASSERT_TRUE(platform::readShellLink(platform::linuxPath(link), &read, &error)) << error;
  EXPECT_EQ(read.path, "C:\\app.exe");
  EXPECT_EQ(read.arguments, "-q 1");
  EXPECT_EQ(read.iconIndex, 2);
  ASSERT_EQ(testsupport::runTool(tool, {"shortcut-show", link}, &out), 0) << out;
  EXPECT_NE(out.find("path=C:\\app.exe\n"), std::string::npos) << out;
  EXPECT_NE(testsupport::runTool(tool, {"shortcut", link}, &out), 0);
  EXPECT_NE(testsupport::runTool(tool, {"shortcut", link, "C:\\app.exe", "--icon-index", "x"}, &out), 0);
  EXPECT_NE(testsupport::runTool(tool, {"shortcut-show", "C:\\nothing.lnk"}, &out), 0);
}

}  // namespace
