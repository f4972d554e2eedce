/*
 * Tests the platform's shortcut reader and writer, together with the parts a link's target depends
 * on: environment variables, short 8.3 names and icon files. Link bytes come from
 * writeShellLink(), from the test support's shellLinkBytes(), or are put together by hand, and are
 * then read back with readShellLink() or parseShellLink(). Where lnkinfo is installed it reads the
 * same file, so that the test writer and the reader cannot simply agree on a shared mistake. The
 * last tests drive the tessaly-machine tool and check its exit status and output. Tests that
 * expand account variables set TESSALY_USER first and unset it at the end.
 */
#include "platform/shelllink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/icons.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/shelllink_writer.h"
#include "tests/support/wait.h"

namespace {

// Makes the parent folders and a one-byte file; the tests using it look at names and existence,
// not at content. The path must contain a slash.
void touch(const std::string& path) {
  platform::makeFolders(path.substr(0, path.rfind('/')));
  std::ofstream(path) << "x";
}

using testsupport::readFile;

class ShellLinkTest : public ::testing::Test {
 protected:
  testsupport::TempMachine m_;
};

// The values hold Chinese characters, spaces and quotes, so a loss in the conversion to and from
// the file's encoding would show.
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
  // 76 is 0x4C, the length of the fixed header; the check comes before the substr() calls that
  // depend on it.
  ASSERT_GE(bytes.size(), 76u);
  // The explicit length is needed, because a string built from the bare literal would end at its
  // first zero byte.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x4C\0\0\0", 4));
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x01\x14\x02\x00", 4));
}

// A link as older shells write it: ANSI strings, a location block without Unicode paths, a
// target ID list in front (skipped), the path split into base and suffix.
TEST_F(ShellLinkTest, ReadsAnsiLinkWithIdListAndPathSuffix) {
  // Appends the low 16 bits with the low byte first, as the format stores them: 0x0102 becomes 02
  // 01.
  auto u16 = [](std::string* s, unsigned v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>(v >> 8));
  };
  // Low half first, so 0x4C becomes 4C 00 00 00.
  auto u32 = [&](std::string* s, unsigned v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  // The base path in the machine's ANSI code page. Its byte length is not its character count,
  // which is why the offsets below use size().
  std::string ansiBase = platform::toMultiByte(platform::utf8ToUtf16("C:\\游戏\\"));
  std::string f;
  u32(&f, 0x4C);
  f += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  // The flags decide which blocks follow and in what order; a block written without its flag would
  // be read as part of the next one.
  u32(&f, 0x1 | 0x2 | 0x20);  // ID list, location block, arguments; not Unicode
  // Attributes, three 8-byte file times and the file size, all zero. With the 24 bytes before them
  // this puts the icon index at offset 56.
  f.append(4 + 24 + 4, '\0');
  u32(&f, 7);  // icon index
  u32(&f, 1);
  // Hot key and reserved bytes, which fill the header up to its 76 bytes: 56 + 4 + 4 + 12.
  f.append(12, '\0');
  u16(&f, 4);  // ID list of 4 bytes: one empty item and the terminator
  u16(&f, 0);
  u16(&f, 0);
  std::string info;
  // Offsets count from the start of the block: a 0x1C header and a 17-byte volume record put the
  // base path at 28 + 17 = 45. The suffix follows the base path and its terminating zero.
  unsigned baseOff = 0x1C + 17, suffixOff = baseOff + static_cast<unsigned>(ansiBase.size()) + 1;
  std::string suffix = "play.exe";
  // Total size of the block, including the suffix's own terminating zero; the reader needs it to
  // find the strings behind the block.
  u32(&info, suffixOff + static_cast<unsigned>(suffix.size()) + 1);
  // A header of 0x1C bytes has no room for the offsets of Unicode paths, so the reader has to take
  // the ANSI ones.
  u32(&info, 0x1C);
  u32(&info, 1);
  u32(&info, 0x1C);
  u32(&info, baseOff);
  // No network part, hence offset 0.
  u32(&info, 0);
  u32(&info, suffixOff);
  // The volume record: its size of 17, drive type, serial number, the label's offset 16, and an
  // empty label that is just the zero byte at that offset.
  u32(&info, 17);
  u32(&info, 3);
  u32(&info, 0);
  u32(&info, 16);
  info.push_back('\0');
  info += ansiBase + std::string(1, '\0') + suffix + std::string(1, '\0');
  f += info;
  // A string is stored as a character count without a terminator. As the Unicode flag is not set,
  // each of the three characters is one byte.
  u16(&f, 3);
  f += "-x1";
  // The empty block that ends the list of extra data.
  u32(&f, 0);
  std::string file = m_.path("old.lnk");
  ASSERT_TRUE(platform::replaceFile(file, f));

  platform::ShellLink link;
  std::string error;
  ASSERT_TRUE(platform::readShellLink(file, &link, &error)) << error;
  EXPECT_EQ(link.path, "C:\\游戏\\play.exe");
  EXPECT_EQ(link.arguments, "-x1");
  EXPECT_EQ(link.iconIndex, 7);
  // The icon index sits in the header and is always stored, whereas the location has its own flag,
  // not set here.
  EXPECT_TRUE(link.iconLocation.empty());
}

TEST_F(ShellLinkTest, BadFilesAreRefusedWithAReason) {
  platform::ShellLink good;
  good.path = "C:\\x.exe";
  good.arguments = "abc";
  std::string goodFile = m_.path("good.lnk"), error;
  ASSERT_TRUE(platform::writeShellLink(goodFile, good, &error));
  // A good link to cut from: its header stays valid, so the shortened cases fail for what is
  // missing after it.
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
    // A marker: a refused file must leave the caller's link as it was, not half filled.
    link.path = "unchanged";
    // Cleared each time, so that a reason left from the previous case cannot satisfy the check
    // below.
    error.clear();
    EXPECT_FALSE(platform::readShellLink(file, &link, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(link.path, "unchanged") << c.name;
  }
  // The null link is acceptable because a file that does not exist leaves nothing to store.
  EXPECT_FALSE(platform::readShellLink(m_.path("missing.lnk"), nullptr, &error));
}

// lnkinfo (liblnk-utils) as the referee of what the writer put into a file: the value of its
// line "<label>: <value>"; every value of that label joined by sep when there are several.
std::string lnkinfoField(const std::string& file, const std::string& label, const std::string& sep = "") {
  std::string out;
  // The failure is returned as text, so it appears in the message of the comparison that then
  // fails.
  if (testsupport::runTool("/usr/bin/lnkinfo", {file}, &out) != 0) return "(lnkinfo failed: " + out + ")";
  std::string joined;
  size_t at = 0;
  // The tab ties the label to the start of a field. An ID list gives one line per name: "Program
  // Files", "Long Folder" and "app.exe" joined by a backslash give "Program Files\Long
  // Folder\app.exe".
  while ((at = out.find("\t" + label, at)) != std::string::npos) {
    size_t colon = out.find(": ", at), end = out.find('\n', at);
    // A colon beyond the end of the line belongs to another field, so the search stops instead of
    // returning that field's value.
    if (colon == std::string::npos || colon > end) break;
    if (!joined.empty()) joined += sep;
    joined += out.substr(colon + 2, end - colon - 2);
    // Continues behind this line, so each is taken once. If the last line has no newline, end is
    // npos: substr() took the rest, and the next find() from npos ends the loop.
    at = end;
  }
  return joined;
}

// Asks whether the tool can be executed, so comparisons are left out on a machine without it; the
// target test reports its absence separately.
bool haveLnkinfo() { return ::access("/usr/bin/lnkinfo", X_OK) == 0; }

// One row: the parts to build the link from, the target the reader must give, and optionally what
// lnkinfo must show. The two differ where the reader expands variables or resolves a relative
// path, as lnkinfo prints the stored text.
struct PlaceCase {
  const char* name;
  testsupport::LinkParts parts;
  const char* target;     // what the reader gives
  const char* label;      // lnkinfo's line for the field; nullptr where it shows none (it shows the
                          // environment block's Unicode text only)
  const char* referee;    // its value there
  const char* separator;  // between several lines of the label
};

// The target from each of the five places a shortcut may carry it, and the order among them.
TEST_F(ShellLinkTest, TargetComesFromEachPlaceInWindowsOrder) {
  ::setenv("TESSALY_USER", "alice", 1);
  // Lets each table row fill in only the parts it needs, in one expression; fill takes the object
  // by reference and the others keep their defaults.
  auto parts = [](auto fill) {
    testsupport::LinkParts p;
    fill(p);
    return p;
  };
  // The first rows carry one place each, the later ones several at once. Together those give the
  // order local path, environment block, ID list, network path, relative path.
  const PlaceCase cases[] = {
      {"local path", parts([](auto& p) { p.localBase = "C:\\Tools\\", p.localSuffix = "calc.exe"; }),
       "C:\\Tools\\calc.exe", "Local path", "C:\\Tools\\calc.exe", ""},
      {"environment block", parts([](auto& p) { p.environment = "%windir%\\system32\\calc.exe"; }),
       "C:\\Windows\\system32\\calc.exe", "Environment variables location", "%windir%\\system32\\calc.exe", ""},
      {"environment block, ANSI only",
       parts([](auto& p) { p.environment = "%ProgramFiles%\\Tool\\t.exe", p.environmentAnsiOnly = true; }),
       "C:\\Program Files\\Tool\\t.exe", nullptr, nullptr, ""},
      {"account variables", parts([](auto& p) { p.environment = "%LOCALAPPDATA%\\App\\%USERNAME%.exe"; }),
       "C:\\Users\\alice\\AppData\\Local\\App\\alice.exe", "Environment variables location",
       "%LOCALAPPDATA%\\App\\%USERNAME%.exe", ""},
      {"ID list", parts([](auto& p) {
         // The drive is an item of its own without a long name, so lnkinfo's joined names begin at
         // "Program Files" while the reader's target begins at "C:\".
         p.idList = {"C:", "Program Files", "Long Folder", "app.exe"};
       }),
       "C:\\Program Files\\Long Folder\\app.exe", "Long name", "Program Files\\Long Folder\\app.exe", "\\"},
      {"network path", parts([](auto& p) { p.networkShare = "\\\\server\\share", p.networkSuffix = "apps\\t.exe"; }),
       "\\\\server\\share\\apps\\t.exe", "Network path", "\\\\server\\share\\apps\\t.exe", ""},
      {"network device", parts([](auto& p) { p.networkDevice = "Z:", p.networkSuffix = "t.exe"; }), "Z:\\t.exe",
       nullptr, nullptr, ""},
      {"relative path", parts([](auto& p) { p.relativePath = "..\\Tools\\.\\calc.exe"; }), "C:\\Links\\Tools\\calc.exe",
       "Relative path", "..\\Tools\\.\\calc.exe", ""},
      {"relative past the root", parts([](auto& p) { p.relativePath = "..\\..\\..\\..\\..\\x.exe"; }), "C:\\x.exe",
       nullptr, nullptr, ""},
      {"local before environment", parts([](auto& p) {
         // Three different targets in one link, so the result shows which place was used.
         p.localBase = "C:\\A\\a.exe", p.environment = "C:\\B\\b.exe", p.idList = {"C:", "c.exe"};
       }),
       "C:\\A\\a.exe", nullptr, nullptr, ""},
      {"location block to be ignored", parts([](auto& p) {
         // The same local path as in the row before, but the flag tells the reader to disregard
         // the location block, and the environment block is used.
         p.localBase = "C:\\A\\a.exe", p.forceNoLinkInfo = true, p.arguments = "-x", p.environment = "C:\\B\\b.exe";
       }),
       "C:\\B\\b.exe", "Environment variables location", "C:\\B\\b.exe", ""},
      {"environment before ID list", parts([](auto& p) {
         p.environment = "C:\\B\\b.exe", p.idList = {"C:", "c.exe"}, p.relativePath = "d.exe";
       }),
       "C:\\B\\b.exe", nullptr, nullptr, ""},
      {"ID list before network", parts([](auto& p) {
         // The share alone would be a usable target, so "C:\c.exe" can only come from the ID list.
         p.idList = {"C:", "c.exe"}, p.networkShare = "\\\\s\\x", p.relativePath = "d.exe";
       }),
       "C:\\c.exe", nullptr, nullptr, ""},
      {"network before relative", parts([](auto& p) { p.networkShare = "\\\\s\\x", p.relativePath = "d.exe"; }),
       "\\\\s\\x", nullptr, nullptr, ""},
  };
  // The relative rows depend on this folder, C:\Links\In. One step up gives C:\Links, hence
  // C:\Links\Tools\calc.exe; five steps up stop at the root and give C:\x.exe.
  const std::string folder = m_.path("drive_c/Links/In");
  platform::makeFolders(folder);
  for (const PlaceCase& c : cases) {
    const std::string file = folder + "/" + c.name + ".lnk";
    ASSERT_TRUE(platform::replaceFile(file, testsupport::shellLinkBytes(c.parts))) << c.name;
    platform::ShellLink link;
    std::string error;
    ASSERT_TRUE(platform::readShellLink(file, &link, &error)) << c.name << ": " << error;
    EXPECT_EQ(link.path, c.target) << c.name;
    // Rows without a label are checked by the reader alone.
    if (c.label && haveLnkinfo()) EXPECT_EQ(lnkinfoField(file, c.label, c.separator), c.referee) << c.name;
  }
  // A missing tool fails the test instead of passing quietly, but only after the reader's own
  // checks have run for every row.
  if (!haveLnkinfo()) ADD_FAILURE() << "lnkinfo (liblnk-utils, tools/install-deps.sh) is not installed";
  ::unsetenv("TESSALY_USER");
}

TEST_F(ShellLinkTest, IconEnvironmentBlockGivesTheExpandedIconLocation) {
  testsupport::LinkParts p;
  p.localBase = "C:\\Tools\\calc.exe";
  // Differs from the block's path in folder and name, so the check below shows that the
  // environment block takes precedence over it.
  p.iconLocation = "C:\\Old\\old.ico";
  p.iconEnvironment = "%SystemRoot%\\system32\\shell32.dll";
  p.iconIndex = 4;
  const std::string file = m_.path("icon.lnk");
  ASSERT_TRUE(platform::replaceFile(file, testsupport::shellLinkBytes(p)));
  platform::ShellLink link;
  ASSERT_TRUE(platform::readShellLink(file, &link));
  EXPECT_EQ(link.iconLocation, "C:\\Windows\\system32\\shell32.dll");
  EXPECT_EQ(link.iconIndex, 4);
  // lnkinfo shows the stored text with its variable, which proves that the expansion happens in
  // the reader and not in the writer.
  if (haveLnkinfo()) EXPECT_EQ(lnkinfoField(file, "Icon location"), "%SystemRoot%\\system32\\shell32.dll");
  // Without the block, the string data's location as it stands.
  p.iconEnvironment.clear();
  p.iconLocation = "%SystemRoot%\\a.ico";
  ASSERT_TRUE(platform::replaceFile(file, testsupport::shellLinkBytes(p)));
  ASSERT_TRUE(platform::readShellLink(file, &link));
  // The same kind of text is expanded in the block but left alone in the string data. The link
  // object is reused, so the earlier location must also have been overwritten.
  EXPECT_EQ(link.iconLocation, "%SystemRoot%\\a.ico");
}

TEST_F(ShellLinkTest, MachineEnvironmentExpandsAsWindowsDoes) {
  ::setenv("TESSALY_USER", "bob", 1);
  struct Case {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"%SystemRoot%\\x", "C:\\Windows\\x"},
      {"%WINDIR%", "C:\\Windows"},
      {"%SystemDrive%%HOMEPATH%", "C:\\Users\\bob"},
      {"%ProgramFiles(x86)%|%ProgramW6432%|%CommonProgramFiles%",
       "C:\\Program Files (x86)|C:\\Program Files|C:\\Program Files\\Common Files"},
      {"%ProgramData%|%ALLUSERSPROFILE%|%PUBLIC%", "C:\\ProgramData|C:\\ProgramData|C:\\Users\\Public"},
      {"%ComSpec%", "C:\\Windows\\system32\\cmd.exe"},
      {"%USERPROFILE%|%APPDATA%|%HOMEDRIVE%", "C:\\Users\\bob|C:\\Users\\bob\\AppData\\Roaming|C:"},
      {"%nosuch%\\a", "%nosuch%\\a"},
      {"%nosuch%windir%", "%nosuchC:\\Windows"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"plain", "plain"},
  };
  // An unknown name stays as text and its closing percent sign may open the next variable: in
  // "%nosuch%windir%" the part "%nosuch" is kept and "%windir%" is then expanded. A lone sign and
  // an empty name stay as they are.
  for (const Case& c : cases) EXPECT_EQ(platform::expandEnvironmentStrings(c.text), c.expanded) << c.text;

  // machine.ini overrides a variable and adds one.
  platform::IniFile ini;
  // Loaded first, so that saving keeps whatever else the file holds.
  ASSERT_TRUE(ini.load(m_.path("machine.ini")));
  ini.set("environment", "windir", "D:\\WinNT");
  ini.set("environment", "ToolRoot", "E:\\Tools");
  ASSERT_TRUE(ini.save(m_.path("machine.ini")));
  // Each variable is looked up by itself: overriding windir leaves SystemRoot at C:\Windows. Names
  // match in any case, as toolroot finds ToolRoot.
  EXPECT_EQ(platform::expandEnvironmentStrings("%windir%|%SystemRoot%|%toolroot%"), "D:\\WinNT|C:\\Windows|E:\\Tools");
  std::string value;
  EXPECT_TRUE(platform::environmentValue("TOOLROOT", &value));
  EXPECT_EQ(value, "E:\\Tools");
  EXPECT_FALSE(platform::environmentValue("nosuch", &value));
  ::unsetenv("TESSALY_USER");
}

// Planted files that are no shortcut: each refused with a reason, at once, unread or read no
// further than the bound.
TEST_F(ShellLinkTest, CraftedFilesAreRefusedWithoutHarm) {
  testsupport::LinkParts p;
  p.localBase = "C:\\Tools\\calc.exe";
  const std::string good = testsupport::shellLinkBytes(p);
  const std::string dir = m_.path("crafted");
  platform::makeFolders(dir);
  // A plain read of these would go wrong in different ways: process memory is not a link,
  // /dev/zero never ends, and opening a pipe without a writer blocks.
  ASSERT_EQ(::symlink("/proc/self/mem", (dir + "/mem.lnk").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir + "/zero.lnk").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/pipe.lnk").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder.lnk").c_str(), 0700), 0);
  {
    int fd = ::open((dir + "/big.lnk").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // A complete valid link stands at the front, so the file can be refused only for its size.
    ASSERT_EQ(::pwrite(fd, good.data(), good.size(), 0), static_cast<ssize_t>(good.size()));
    // 3 GiB in apparent size, with hardly any disk space used. The LL suffix matters because 3 <<
    // 30 does not fit into an int.
    ASSERT_EQ(::ftruncate(fd, 3LL << 30), 0);  // sparse
    ::close(fd);
  }
  // A real link padded to the bound reads; one byte more is refused.
  std::string atBound = good;
  // Zero bytes behind a complete link do no harm to the reading, so bound.lnk and over.lnk differ
  // only in the one byte beyond the limit.
  atBound.resize(platform::kMaxShellLinkBytes, '\0');
  ASSERT_TRUE(platform::replaceFile(dir + "/bound.lnk", atBound));
  ASSERT_TRUE(platform::replaceFile(dir + "/over.lnk", atBound + std::string(1, '\0')));
  // Shows that a symlink to a regular file is followed; mem.lnk and zero.lnk are thus refused for
  // what they lead to, not for being symlinks.
  ASSERT_EQ(::symlink((dir + "/bound.lnk").c_str(), (dir + "/linked.lnk").c_str()), 0);

  for (const char* name : {"mem.lnk", "zero.lnk", "pipe.lnk", "folder.lnk", "big.lnk", "over.lnk"}) {
    platform::ShellLink link;
    link.path = "unchanged";
    std::string error;
    EXPECT_FALSE(platform::readShellLink(dir + "/" + name, &link, &error)) << name;
    // The reason is checked as well as the refusal, since callers show it to the user or the log.
    EXPECT_FALSE(error.empty()) << name;
    EXPECT_EQ(link.path, "unchanged") << name;
  }
  for (const char* name : {"bound.lnk", "linked.lnk"}) {
    platform::ShellLink link;
    std::string error;
    EXPECT_TRUE(platform::readShellLink(dir + "/" + name, &link, &error)) << name << ": " << error;
    EXPECT_EQ(link.path, "C:\\Tools\\calc.exe") << name;
  }
}

// Damaged blocks of the places beyond the location block give no target, never a wrong one.
TEST_F(ShellLinkTest, DamagedTargetBlocksGiveNoTarget) {
  testsupport::LinkParts p;
  p.idList = {"C:", "Folder", "app.exe"};
  // Only an ID list, so once it is damaged no other place can supply a target. The list's size
  // field is at 0x4C, right behind the header, and its first item at 0x4E.
  std::string bytes = testsupport::shellLinkBytes(p);
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      // The first item's size runs past the list: the list is refused, the file read.
      {"item past the list", bytes.substr(0, 0x4E) + std::string("\xFF\x7F", 2) + bytes.substr(0x50)},
      // The drive item names no drive.
      {"no drive",
       [&] {
         std::string b = bytes;
         // The first item, the root, takes 0x14 bytes. In the drive item after it come two size
         // bytes and a type byte, so the letter is at 0x4E + 0x14 + 3 = 0x65.
         b[0x4E + 0x14 + 3] = '?';
         return b;
       }()},
  };
  for (const Case& c : cases) {
    platform::ShellLink link;
    std::string error;
    // Parsing still succeeds: a damaged list costs the link its target, not its other fields. The
    // last argument is the folder that relative paths are taken against.
    ASSERT_TRUE(platform::parseShellLink(c.content, &link, &error, "C:\\Links")) << c.name << ": " << error;
    EXPECT_EQ(link.path, "") << c.name;
  }
}

TEST_F(ShellLinkTest, ShortNamesFollowTheEightDotThreeRule) {
  std::string dir = m_.path("drive_c/Short");
  // All files exist before any name is asked for, because the number after the tilde depends on
  // the neighbours: the two "Program Files" entries become PROGRA~1 and PROGRA~2.
  for (const char* n : {"Program Files", "Program Files (x86)", "app.exe", "README.TXT", "Uninstall Tool.exe",
                        "my.setup.file.exe", "中文.exe", "a+b.exe", ".hidden"})
    touch(dir + "/" + n);
  // Names that already fit keep their spelling. Otherwise spaces and inner dots go, other
  // unsuitable characters become underscores, and six characters are kept: "my.setup.file.exe"
  // gives MYSETU, then ~1 and the extension after the last dot. A leading dot starts no extension,
  // so ".hidden" gives HIDDEN~1.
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
    // The way back is checked only where a short name was generated; it must give the entry's real
    // spelling.
    if (std::string(c.expected) != c.name) EXPECT_EQ(platform::entryByShortName(dir, c.expected), c.name) << c.name;
  }
  EXPECT_EQ(platform::entryByShortName(dir, "NOSUCH~1"), "");
}

TEST_F(ShellLinkTest, ShortPathOfExistingPathAndBackToTheFile) {
  touch(m_.path("drive_c/Program Files/Long Folder Name/Uninstall Me.exe"));
  // Each component is shortened within its own folder, so every one here gets the number 1.
  std::string s = platform::shortPathName("C:\\Program Files\\Long Folder Name\\Uninstall Me.exe");
  EXPECT_EQ(s, "C:\\PROGRA~1\\LONGFO~1\\UNINST~1.EXE");
  // The short form leads to the same file.
  EXPECT_EQ(platform::linuxPath(s), m_.path("drive_c/Program Files/Long Folder Name/Uninstall Me.exe"));
  // Any case, and a path that is already short.
  EXPECT_EQ(platform::shortPathName("c:/program files/long folder name/uninstall me.exe"), s);
  // Short components are recognised as they stand and not shortened a second time.
  EXPECT_EQ(platform::shortPathName(s), s);
  // Short names are found from what is on the disk, so a missing file gives an empty result, as
  // does a path without a drive.
  EXPECT_EQ(platform::shortPathName("C:\\Program Files\\Long Folder Name\\missing.exe"), "");
  EXPECT_EQ(platform::shortPathName("relative\\x.exe"), "");
  // A component already short keeps the case it is given in, as the shell's short path does.
  touch(m_.path("drive_c/Windows/System32/calc.exe"));
  // The folder on disk is spelled System32, so the unchanged "system32" comes from the argument
  // and not from the directory entry.
  EXPECT_EQ(platform::shortPathName("C:\\Windows\\system32\\calc.exe"), "C:\\Windows\\system32\\calc.exe");
  EXPECT_EQ(platform::shortPathName("C:\\windows\\SYSTEM32\\Calc.EXE"), "C:\\windows\\SYSTEM32\\Calc.EXE");
}

TEST_F(ShellLinkTest, IconsAreImageFilesBesideTheProgram) {
  touch(m_.path("drive_c/App/app.exe"));
  touch(m_.path("drive_c/App/app.exe.ico"));
  touch(m_.path("drive_c/App/app.exe.1.ico"));
  touch(m_.path("drive_c/App/app.exe.3.ico"));  // after a gap: not counted
  touch(m_.path("drive_c/App/plain.exe"));
  touch(m_.path("drive_c/App/logo.PNG"));
  // Index 0 is app.exe.ico and index 1 is app.exe.1.ico. Counting ends at the missing
  // app.exe.2.ico, so the result is 2 although a file numbered 3 exists.
  EXPECT_EQ(platform::iconCount("C:\\App\\app.exe"), 2);
  EXPECT_EQ(platform::iconFile("C:\\App\\app.exe", 0), m_.path("drive_c/App/app.exe.ico"));
  EXPECT_EQ(platform::iconFile("C:\\App\\app.exe", 1), m_.path("drive_c/App/app.exe.1.ico"));
  // An index at the count or below zero gives an empty path.
  EXPECT_EQ(platform::iconFile("C:\\App\\app.exe", 2), "");
  EXPECT_EQ(platform::iconFile("C:\\App\\app.exe", -1), "");
  EXPECT_EQ(platform::iconCount("C:\\App\\plain.exe"), 0);
  // An image file is its own single icon and needs no .ico beside it.
  EXPECT_EQ(platform::iconCount("C:\\App\\logo.PNG"), 1);
  // Found in any case, but returned in the spelling on the disk, which a case-sensitive file
  // system needs to open it.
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
  // The link is made by the tool and then read in this process, so both must agree on where the
  // machine's C: drive is.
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
  // A shortcut without a target, an icon index that is not a number and a link that does not exist
  // must each end with a non-zero status.
  EXPECT_NE(testsupport::runTool(tool, {"shortcut", link}, &out), 0);
  EXPECT_NE(testsupport::runTool(tool, {"shortcut", link, "C:\\app.exe", "--icon-index", "x"}, &out), 0);
  EXPECT_NE(testsupport::runTool(tool, {"shortcut-show", "C:\\nothing.lnk"}, &out), 0);
}

// shortcut-show reads as the application list does: the target Windows gives, and a planted
// file refused with a reason.
TEST(MachineShortcut, ShowsTheResolvedTargetAndRefusesPlantedFiles) {
  testsupport::TempMachine m;
  std::string tool = testsupport::toolPath("tessaly-machine"), out;
  std::ofstream(m.path("drive_c/Windows/calc.exe")) << "x";
  testsupport::LinkParts p;
  p.environment = "%SystemRoot%\\calc.exe";
  // The link holds only the variable text, so the expanded path in the output has to come from the
  // reader.
  ASSERT_TRUE(platform::replaceFile(m.path("drive_c/env.lnk"), testsupport::shellLinkBytes(p)));
  ASSERT_EQ(testsupport::runTool(tool, {"shortcut-show", "C:\\env.lnk"}, &out), 0) << out;
  EXPECT_NE(out.find("path=C:\\Windows\\calc.exe\n"), std::string::npos) << out;
  // "Windows" and "calc.exe" already fit the 8.3 form, so the short path equals the long one.
  EXPECT_NE(out.find("short=C:\\Windows\\calc.exe\n"), std::string::npos) << out;
  // A target given only relative to the link: taken against the link's folder, as the list does.
  testsupport::LinkParts relative;
  // The link is in C:\Links, so one step up is the root and the target becomes
  // C:\Windows\calc.exe.
  relative.relativePath = "..\\Windows\\calc.exe";
  ASSERT_TRUE(platform::makeFolders(m.path("drive_c/Links")));
  ASSERT_TRUE(platform::replaceFile(m.path("drive_c/Links/rel.lnk"), testsupport::shellLinkBytes(relative)));
  ASSERT_EQ(testsupport::runTool(tool, {"shortcut-show", "C:\\Links\\rel.lnk"}, &out), 0) << out;
  EXPECT_NE(out.find("path=C:\\Windows\\calc.exe\n"), std::string::npos) << out;

  // A pipe nobody writes to: opening it in the ordinary way would leave the tool waiting and this
  // test with it.
  ASSERT_EQ(::mkfifo(m.path("drive_c/pipe.lnk").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", m.path("drive_c/zero.lnk").c_str()), 0);
  ASSERT_EQ(::symlink("/proc/self/mem", m.path("drive_c/mem.lnk").c_str()), 0);
  for (const char* link : {"C:\\pipe.lnk", "C:\\zero.lnk", "C:\\mem.lnk"}) {
    // Exactly 1, not merely non-zero: together with the message that starts with the command's
    // name, this shows an orderly refusal and not a crash.
    EXPECT_EQ(testsupport::runTool(tool, {"shortcut-show", link}, &out), 1) << link;
    EXPECT_NE(out.find("shortcut-show: "), std::string::npos) << link << ": " << out;
  }
}

}  // namespace
