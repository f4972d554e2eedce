#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/paths.h"
#include "tests/support/machine_fixture.h"

namespace {

bool isDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Paths, DriveMappingBothWays) {
  testsupport::TempMachine m;
  const std::string c = m.path("drive_c");
  struct Case {
    std::string win;
    std::string lin;
  } cases[] = {
      {"C:\\Program Files\\KOVATech\\Tessaly", c + "/Program Files/KOVATech/Tessaly"},
      {"C:\\", c},
      {"Z:\\tmp\\x.txt", "/tmp/x.txt"},
      {"Z:\\", "/"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(platform::linuxPath(k.win), k.lin) << k.win;
    EXPECT_EQ(platform::windowsPath(k.lin), k.win) << k.lin;
  }
  // Other spellings that map to the same folder.
  EXPECT_EQ(platform::linuxPath("c:/Program Files/KOVATech/"), c + "/Program Files/KOVATech");
  EXPECT_EQ(platform::linuxPath("C:\\Program Files\\.\\X\\..\\Y"), c + "/Program Files/Y");
  EXPECT_EQ(platform::linuxPath("relative\\dir"), "relative/dir");
  EXPECT_EQ(platform::windowsPath("relative/dir"), "relative\\dir");
  std::string outside = m.dir() + "/drive_cx/a";
  std::string expect = "Z:" + outside;
  for (char& ch : expect)
    if (ch == '/') ch = '\\';
  EXPECT_EQ(platform::windowsPath(outside), expect) << "drive_cx is no drive";
}

TEST(Paths, ComponentsMatchIgnoringCase) {
  testsupport::TempMachine m;
  ASSERT_EQ(::mkdir(m.path("drive_c/Program Files/Cred").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(m.path("drive_c/Program Files/Cred/lang").c_str(), 0755), 0);
  EXPECT_EQ(platform::linuxPath("C:\\PROGRAM FILES\\cred\\LANG\\lang.ini"),
            m.path("drive_c/Program Files/Cred/lang/lang.ini"));
}

TEST(Paths, SpecialFolders) {
  testsupport::TempMachine m;
  ::setenv("TESSALY_USER", "alice", 1);
  EXPECT_EQ(platform::specialFolderPath(platform::SpecialFolder::ProgramFiles), "C:\\Program Files");
  EXPECT_EQ(platform::specialFolderPath(platform::SpecialFolder::Desktop), "C:\\Users\\alice\\Desktop");
  EXPECT_EQ(platform::specialFolderPath(platform::SpecialFolder::CommonPrograms),
            "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
  std::string programs = platform::specialFolderLinuxPath(platform::SpecialFolder::Programs, true);
  EXPECT_EQ(programs, m.path("drive_c/Users/alice/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"));
  EXPECT_TRUE(isDir(programs));
  ::unsetenv("TESSALY_USER");
}

}  // namespace
