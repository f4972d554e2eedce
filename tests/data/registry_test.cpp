#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/registry.h"
#include "tests/support/machine_fixture.h"

namespace {

using platform::RegistryHive;

TEST(Registry, NamesAreCaseInsensitiveAndKeepTheirCase) {
  testsupport::TempMachine m;
  RegistryHive hklm = RegistryHive::localMachine();
  ASSERT_TRUE(hklm.writeString("Software\\KOVATech\\Tessaly_RV", "kova_dpath", "C:\\x\\Velorin.db"));
  std::string v;
  EXPECT_TRUE(hklm.readString("SOFTWARE\\kovatech\\TESSALY_RV", "KOVA_DPATH", &v));
  EXPECT_EQ(v, "C:\\x\\Velorin.db");
  // Rewriting under other case replaces the one value and keeps the key's first spelling.
  ASSERT_TRUE(hklm.writeString("software\\KOVATECH\\tessaly_rv", "Kova_DPath", "second"));
  EXPECT_EQ(hklm.valueNames("Software\\KOVATech\\Tessaly_RV"), std::vector<std::string>{"kova_dpath"});
  EXPECT_EQ(hklm.subKeys("Software"), std::vector<std::string>{"KOVATech"});
  EXPECT_TRUE(hklm.readString("Software\\KOVATech\\Tessaly_RV", "kova_dpath", &v));
  EXPECT_EQ(v, "second");
}

TEST(Registry, ValuesAreTyped) {
  testsupport::TempMachine m;
  RegistryHive hkcu = RegistryHive::user("alice");
  ASSERT_TRUE(hkcu.writeDword("Software\\T", "count", 0xfffffffeu));
  ASSERT_TRUE(hkcu.writeString("Software\\T", "name", "x"));
  uint32_t d = 0;
  std::string s;
  EXPECT_TRUE(hkcu.readDword("Software\\T", "count", &d));
  EXPECT_EQ(d, 0xfffffffeu);
  EXPECT_FALSE(hkcu.readString("Software\\T", "count", &s)) << "a dword is not a string";
  EXPECT_FALSE(hkcu.readDword("Software\\T", "name", &d)) << "a string is not a dword";
  platform::RegistryValue rv;
  ASSERT_TRUE(hkcu.read("Software\\T", "name", &rv));
  EXPECT_EQ(rv.type, platform::RegistryType::String);
}

TEST(Registry, MissingKeysAndValuesReadAsAbsent) {
  testsupport::TempMachine m;
  RegistryHive hklm = RegistryHive::localMachine();
  std::string v = "untouched";
  EXPECT_FALSE(hklm.keyExists("Software\\Nothing"));
  EXPECT_FALSE(hklm.readString("Software\\Nothing", "x", &v));
  ASSERT_TRUE(hklm.createKey("Software\\Empty"));
  EXPECT_TRUE(hklm.keyExists("Software\\Empty"));
  EXPECT_FALSE(hklm.readString("Software\\Empty", "x", &v));
  EXPECT_EQ(v, "untouched");
  EXPECT_TRUE(hklm.deleteValue("Software\\Empty", "x")) << "deleting a missing value succeeds";
}

TEST(Registry, StringsRoundTripWithSpecialCharacters) {
  testsupport::TempMachine m;
  RegistryHive hklm = RegistryHive::localMachine();
  const std::vector<std::string> texts = {"",
                                          "  leading and trailing  ",
                                          "quote \" and backslash \\ end\\",
                                          "line\nbreak\r\ttab",
                                          "[not a key]",
                                          "\"=dword:00000001",
                                          "中文 路径",
                                          "@=\"x\""};
  for (size_t i = 0; i < texts.size(); ++i)
    ASSERT_TRUE(hklm.writeString("Software\\S", "v" + std::to_string(i), texts[i]));
  ASSERT_TRUE(hklm.writeString("Software\\S", "", "default value"));
  ASSERT_TRUE(hklm.writeString("Software\\S", "name with \"quote\"", "q"));
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string v;
    ASSERT_TRUE(hklm.readString("Software\\S", "v" + std::to_string(i), &v)) << i;
    EXPECT_EQ(v, texts[i]) << i;
  }
  std::string v;
  EXPECT_TRUE(hklm.readString("Software\\S", "", &v));
  EXPECT_EQ(v, "default value");
  EXPECT_TRUE(hklm.readString("Software\\S", "NAME WITH \"QUOTE\"", &v));
  std::u16string w;
  EXPECT_TRUE(hklm.readString("Software\\S", "v6", &w));
  EXPECT_EQ(w, u"中文 路径");
}

TEST(Registry, OneViewServesBothBitnesses) {
  testsupport::TempMachine m;
  RegistryHive hklm = RegistryHive::localMachine();
  ASSERT_TRUE(hklm.writeString("SOFTWARE\\Wow6432Node\\KOVATech\\Tessaly_RV", "installPath", "C:\\T"));
  std::string v;
  EXPECT_TRUE(hklm.readString("SOFTWARE\\KOVATech\\Tessaly_RV", "installPath", &v));
  EXPECT_EQ(v, "C:\\T");
}

TEST(Registry, UserHivesAreSeparate) {
  testsupport::TempMachine m;
  ASSERT_TRUE(RegistryHive::user("alice").writeString("Software\\X", "v", "a"));
  ASSERT_TRUE(RegistryHive::user("bob").writeString("Software\\X", "v", "b"));
  std::string v;
  EXPECT_TRUE(RegistryHive::user("ALICE").readString("Software\\X", "v", &v));
  EXPECT_EQ(v, "a");
  EXPECT_FALSE(RegistryHive::localMachine().readString("Software\\X", "v", &v));
  ::setenv("TESSALY_USER", "Bob", 1);
  EXPECT_TRUE(RegistryHive::currentUser().readString("Software\\X", "v", &v));
  EXPECT_EQ(v, "b");
  ::unsetenv("TESSALY_USER");
}

TEST(Registry, RootedPaths) {
  testsupport::TempMachine m;
  struct Case {
    const char* rooted;
    bool ok;
    const char* key;
  } cases[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\A", true, "Software\\A"},
      {"hklm\\Software\\A", true, "Software\\A"},
      {"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", true,
       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {"HKEY_CLASSES_ROOT\\CLSID", false, ""},
      {"Software\\A", false, ""},
  };
  for (const Case& c : cases) {
    RegistryHive h = RegistryHive::localMachine();
    std::string key;
    EXPECT_EQ(RegistryHive::parseRootedPath(c.rooted, &h, &key), c.ok) << c.rooted;
    if (c.ok) EXPECT_EQ(key, c.key) << c.rooted;
  }
}

TEST(Registry, DeleteKeyRemovesTheSubtree) {
  testsupport::TempMachine m;
  RegistryHive hklm = RegistryHive::localMachine();
  ASSERT_TRUE(hklm.writeString("Software\\A\\B\\C", "v", "1"));
  ASSERT_TRUE(hklm.writeString("Software\\A2", "v", "2"));
  ASSERT_TRUE(hklm.deleteKey("software\\a"));
  EXPECT_FALSE(hklm.keyExists("Software\\A\\B\\C"));
  EXPECT_FALSE(hklm.keyExists("Software\\A"));
  EXPECT_TRUE(hklm.keyExists("Software\\A2"));
  EXPECT_TRUE(hklm.deleteKey("Software\\Never")) << "a missing key is gone already";
}

TEST(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  testsupport::TempMachine m;
  const int kWriters = 4, kValues = 40;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RegistryHive hklm = RegistryHive::localMachine();
      bool ok = true;
      for (int i = 0; i < kValues; ++i)
        ok = hklm.writeDword("Software\\Race\\W" + std::to_string(w), "v" + std::to_string(i),
                             static_cast<uint32_t>(w * 1000 + i)) &&
             ok;
      ::_exit(ok ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  RegistryHive hklm = RegistryHive::localMachine();
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kValues; ++i) {
      uint32_t v = 0;
      ASSERT_TRUE(hklm.readDword("Software\\Race\\W" + std::to_string(w), "v" + std::to_string(i), &v))
          << w << " " << i;
      EXPECT_EQ(v, static_cast<uint32_t>(w * 1000 + i));
    }
  }
}

TEST(Registry, HiveFileIsReadableText) {
  testsupport::TempMachine m;
  RegistryHive hklm = RegistryHive::localMachine();
  ASSERT_TRUE(hklm.writeString("Software\\KOVATech\\Tessaly_RV", "installPath", "C:\\Program Files\\KOVATech"));
  ASSERT_TRUE(hklm.writeDword("Software\\KOVATech\\Tessaly_RV", "n", 10));
  std::ifstream in(hklm.filePath());
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("[Software\\KOVATech\\Tessaly_RV]\n"), std::string::npos) << ss.str();
  EXPECT_NE(ss.str().find("\"installPath\"=\"C:\\\\Program Files\\\\KOVATech\"\n"), std::string::npos) << ss.str();
  EXPECT_NE(ss.str().find("\"n\"=dword:0000000a\n"), std::string::npos) << ss.str();
}

}  // namespace

namespace {

TEST(RegistryTool, SetAndGet) {
  testsupport::TempMachine m;
  auto tool = [](const std::vector<std::string>& args, std::string* out) {
    return testsupport::runTool(testsupport::toolPath("tessaly-machine"), args, out);
  };
  std::string out;
  ASSERT_EQ(tool({"reg-set", "HKLM\\Software\\T", "name", "a b"}, &out), 0) << out;
  ASSERT_EQ(tool({"reg-set", "HKEY_LOCAL_MACHINE\\Software\\T", "n", "0x10", "--dword"}, &out), 0) << out;
  ASSERT_EQ(tool({"reg-get", "hklm\\software\\t", "NAME"}, &out), 0) << out;
  EXPECT_EQ(out, "a b\n");
  ASSERT_EQ(tool({"reg-get", "HKLM\\Software\\T", "n"}, &out), 0) << out;
  EXPECT_EQ(out, "16\n");
  EXPECT_EQ(tool({"reg-set", "HKLM\\Software\\T", "n", "x", "--dword"}, &out), 2);
  EXPECT_EQ(tool({"reg-get", "HKCR\\Software\\T", "n"}, &out), 2);
  ASSERT_EQ(tool({"reg-set", "HKLM\\Software\\T", "name", "--delete"}, &out), 0) << out;
  EXPECT_EQ(tool({"reg-get", "HKLM\\Software\\T", "name"}, &out), 1);
}

}  // namespace

namespace {

TEST(Registry, DamagedHiveLinesAreSkipped) {
  testsupport::TempMachine m;
  RegistryHive hklm = RegistryHive::localMachine();
  {
    std::ofstream f(hklm.filePath(), std::ios::binary);
    f << "\"before\"=\"any key\"\n"
         "[Software\\Good]\r\n"
         "\"a\"=\"1\"\r\n"
         "\"unterminated=\"x\n"
         "\"b\"=\"no end\n"
         "\"c\"=dword:zz\n"
         "garbage line\n"
         "[\n"
         "[]\n"
         "\"orphan\"=\"after a bad key line\"\n"
         "[Software\\Good]\n"
         "\"d\"=\"2\"\n";
  }
  std::string v;
  EXPECT_TRUE(hklm.readString("Software\\Good", "a", &v));
  EXPECT_EQ(v, "1");
  EXPECT_TRUE(hklm.readString("Software\\Good", "d", &v));
  EXPECT_EQ(v, "2");
  EXPECT_FALSE(hklm.readString("Software\\Good", "b", &v));
  EXPECT_FALSE(hklm.readString("Software\\Good", "orphan", &v));
  uint32_t d = 1;
  EXPECT_FALSE(hklm.readDword("Software\\Good", "c", &d)) << "no number is read from a damaged dword";
  // A write keeps what could be read.
  ASSERT_TRUE(hklm.writeString("Software\\Good", "e", "3"));
  EXPECT_TRUE(hklm.readString("Software\\Good", "a", &v));
  EXPECT_EQ(v, "1");
}

}  // namespace
