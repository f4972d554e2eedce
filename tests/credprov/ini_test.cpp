// The INI reader and the logon-screen language texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "credprov/ini.h"
#include "credprov/langtexts.h"
#include "platform/codepage.h"
#include "platform/machine.h"
#include "tests/support/machine_fixture.h"

namespace {

void write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(CredIni, LinesAndTheirValues) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;  // nullptr: the key is missing
    const char* comment;
  } cases[] = {
      {"lang = cn\n", "lang", "cn", ""},
      {"lang=cn\n", "lang", "cn", ""},
      {"key = ; note\n", "key", "", "note"},
      {"a = b ; note\n", "a", "b", "note"},
      {"a : b # c\n", "a", "b", "c"},
      {"name = long \\\ntext\n", "name", "long text", ""},
      {"dir = C:/x/\ny\n", "dir", "C:/xy", ""},
      {"a = 1\na = 2\n", "a", "2", ""},
      {"; one\n;two\nk = v\n", "k", "v", "onetwo"},
      {"; gone\n\nk = v\n", "k", "v", ""},
      {"#include other.ini\nk = v\n", "k", "v", "include other.ini"},
      {"[ sec ] # c\nk = v\n", "sec:k", "v", ""},
      {"k = top\n[s]\nk = in\n", "k", "top", ""},
      {"k = top\n[s]\nk = in\n", "s:k", "in", ""},
      {"\xEF\xBB\xBFk = v\n", "k", "v", ""},
      {"k = v\r\n", "k", "v", ""},
  };
  for (const Case& c : cases) {
    INI::File f;
    std::istringstream in(c.text);
    EXPECT_TRUE(f.loadFromStream(in, "")) << c.text;
    INI::Value v = f.get(c.key, INI::Value());
    if (!c.value) {
      EXPECT_TRUE(v.isNull()) << c.text;
      continue;
    }
    EXPECT_EQ(v.str(), c.value) << c.text;
    std::string key = c.key;
    std::string section = key.find(':') == std::string::npos ? "" : key.substr(0, key.find(':'));
    std::string name = key.substr(key.find(':') == std::string::npos ? 0 : key.find(':') + 1);
    const INI::Section* s = f.section(section);
    ASSERT_NE(s, nullptr);
    auto it = s->comments.find(name);
    EXPECT_EQ(it == s->comments.end() ? std::string() : it->second, c.comment) << c.text;
  }
}

TEST(CredIni, SyntaxErrorsStopAtTheirLineAndKeepWhatCameBefore) {
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"a = 1\nkey =\nb = 2\n", 2},
      {"a = 1\nkey =    \n", 2},
      {"a = 1\n\n[sec\n", 3},
      {"novalue\n", 1},
  };
  for (const Case& c : cases) {
    INI::File f;
    std::istringstream in(c.text);
    EXPECT_FALSE(f.loadFromStream(in, "")) << c.text;
    EXPECT_EQ(f.errorCode(), INI::kErrorSyntax) << c.text;
    EXPECT_EQ(f.errorLine(), c.line) << c.text;
    EXPECT_TRUE(f.get("b").isNull());
    if (c.line > 1) EXPECT_EQ(f.get("a").str(), "1");
  }
}

TEST(CredIni, SectionCommentsAndMissingKeys) {
  INI::File f;
  std::istringstream in("; first\n[s] ; own\nk = v\n;again\n[s]\n");
  ASSERT_TRUE(f.loadFromStream(in, ""));
  ASSERT_NE(f.section("s"), nullptr);
  EXPECT_EQ(f.section("s")->comment, "firstown\nagain");
  EXPECT_EQ(f.get("s:missing", "dflt").str(), "dflt");
  EXPECT_EQ(f.get("nosuch:k", "dflt").str(), "dflt");
}

class CredIniFiles : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
};

TEST_F(CredIniFiles, IncludeReadsFromTheSameFolder) {
  write(dir_.path("main.ini"), "a = 1\n;#include part.ini\nc = 3\n");
  write(dir_.path("part.ini"), "b = 2\n");
  INI::File f;
  ASSERT_TRUE(f.load(dir_.path("main.ini")));
  EXPECT_EQ(f.get("a").str(), "1");
  EXPECT_EQ(f.get("b").str(), "2");
  EXPECT_EQ(f.get("c").str(), "3");
  EXPECT_EQ(f.path(), dir_.path("main.ini"));
  // A leading slash does not make a name absolute, and "\\" is a folder separator.
  ASSERT_EQ(::mkdir(dir_.path("sub").c_str(), 0755), 0);
  write(dir_.path("sub/deep.ini"), "d = 4\n");
  write(dir_.path("main.ini"), ";#include /part.ini\n;#include sub\\deep.ini\n");
  INI::File g;
  ASSERT_TRUE(g.load(dir_.path("main.ini"))) << g.errorCode() << " " << g.errorText();
  EXPECT_EQ(g.get("b").str(), "2");
  EXPECT_EQ(g.get("d").str(), "4");
}

TEST_F(CredIniFiles, MissingFileAndMissingInclude) {
  INI::File f;
  EXPECT_FALSE(f.load(dir_.path("none.ini")));
  EXPECT_EQ(f.errorCode(), INI::kErrorOpen);
  EXPECT_EQ(f.errorLine(), 0);
  write(dir_.path("main.ini"), "a = 1\n;#include gone.ini\n");
  EXPECT_FALSE(f.load(dir_.path("main.ini")));
  EXPECT_EQ(f.errorCode(), INI::kErrorOpen);
  EXPECT_EQ(f.errorLine(), 2);
  EXPECT_EQ(f.get("a").str(), "1");
}

TEST_F(CredIniFiles, IncludeCyclesAndDeepChainsAreStopped) {
  write(dir_.path("a.ini"), "a = 1\n;#include b.ini\n");
  write(dir_.path("b.ini"), "b = 2\n;#include a.ini\n");
  INI::File f;
  EXPECT_FALSE(f.load(dir_.path("a.ini")));
  EXPECT_EQ(f.errorCode(), INI::kErrorIncludeRefused);
  EXPECT_EQ(f.get("b").str(), "2");

  write(dir_.path("self.ini"), ";#include ./self.ini\n");
  EXPECT_FALSE(f.load(dir_.path("self.ini")));
  EXPECT_EQ(f.errorCode(), INI::kErrorIncludeRefused);

  for (int i = 0; i < 40; ++i)
    write(dir_.path("c" + std::to_string(i) + ".ini"),
          "k" + std::to_string(i) + " = v\n;#include c" + std::to_string(i + 1) + ".ini\n");
  EXPECT_FALSE(f.load(dir_.path("c0.ini")));
  EXPECT_EQ(f.errorCode(), INI::kErrorIncludeRefused);
  EXPECT_EQ(f.get("k0").str(), "v");
  EXPECT_TRUE(f.get("k39").isNull());
}

TEST(CredIniValue, CopiesShareTheirText) {
  INI::Value a("text");
  {
    INI::Value b = a;
    INI::Value c;
    c = b;
    EXPECT_EQ(c.str(), "text");
  }
  EXPECT_EQ(a.str(), "text");
  EXPECT_EQ(INI::Value().str(), "");
}

class CredLangTextsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir(lang().c_str(), 0755), 0); }
  std::string lang() { return machine_.path("lang"); }
  std::u16string noUser(credprov::LangTexts& t) { return t.text("NoUser", u"<default>"); }
  testsupport::TempMachine machine_;
};

TEST_F(CredLangTextsTest, WithoutLangIniTheSystemLanguageChoosesTheFile) {
  write(lang() + "/cn.ini", "NoUser = cn-text\n");
  write(lang() + "/zh.ini", "NoUser = zh-text\n");
  write(lang() + "/en.ini", "NoUser = en-text\n");
  struct Case {
    int id;
    const char* code;
  } cases[] = {{2052, "cn"}, {1028, "zh"}, {3076, "zh"}, {1033, "en"}, {1041, "en"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::setMachineValue("defaultLangId", std::to_string(c.id)));
    credprov::LangTexts t;
    t.loadFrom(lang());
    EXPECT_EQ(t.code(), c.code);
    EXPECT_EQ(noUser(t), platform::utf8ToUtf16(std::string(c.code) + "-text"));
  }
}

TEST_F(CredLangTextsTest, LangIniChoosesAndAnEmptyValueIsLikeNone) {
  ASSERT_TRUE(platform::setMachineValue("defaultLangId", "2052"));
  write(lang() + "/cn.ini", "NoUser = cn-text\n");
  write(lang() + "/en.ini", "NoUser = en-text\n");
  write(lang() + "/lang.ini", "lang = en\n");
  credprov::LangTexts t;
  t.loadFrom(lang());
  EXPECT_EQ(noUser(t), u"en-text");
  write(lang() + "/lang.ini", "lang = ; nothing\n");
  credprov::LangTexts u;
  u.loadFrom(lang());
  EXPECT_EQ(noUser(u), u"cn-text");
}

TEST_F(CredLangTextsTest, LanguageCodeNeverLeavesTheLanguageFolder) {
  ASSERT_TRUE(platform::setMachineValue("defaultLangId", "1033"));
  write(lang() + "/en.ini", "NoUser = en-text\n");
  write(machine_.path("evil.ini"), "NoUser = outside\n");
  ASSERT_EQ(::mkdir(machine_.path("sub").c_str(), 0755), 0);
  write(machine_.path("sub/x.ini"), "NoUser = outside\n");
  for (const char* code : {"../evil", "..", "/tmp/x", "en/../../evil", "..\\evil", "en.ini", "a b", "C:evil",
                           "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
    write(lang() + "/lang.ini", std::string("lang = ") + code + "\n");
    credprov::LangTexts t;
    t.loadFrom(lang());
    EXPECT_EQ(t.code(), "en") << code;
    EXPECT_EQ(noUser(t), u"en-text") << code;
  }
}

TEST_F(CredLangTextsTest, MissingKeyGivesTheDefaultAndEncodingsAreRead) {
  ASSERT_TRUE(platform::setMachineValue("defaultLangId", "2052"));
  ASSERT_TRUE(platform::setMachineValue("ansiCodePage", "936"));
  // The system code page (GBK) without a byte order mark.
  write(lang() + "/cn.ini", "LookingFor = " + platform::toMultiByte(u"正在查找", 936) + "\n");
  credprov::LangTexts t;
  t.loadFrom(lang());
  EXPECT_EQ(t.text("LookingFor", u"x"), u"正在查找");
  EXPECT_EQ(t.text("NoUser", credprov::texts::defaultText("NoUser")), u"找不到该指纹对应的用户，请换一个手指。");
  // UTF-8 with a byte order mark.
  write(lang() + "/cn.ini", "\xEF\xBB\xBFLookingFor = 正在查找\n");
  credprov::LangTexts u;
  u.loadFrom(lang());
  EXPECT_EQ(u.text("LookingFor", u"x"), u"正在查找");
}

TEST_F(CredLangTextsTest, InstalledFilesHoldEveryKey) {
  // The files shipped with the provider carry each text; an unknown key has no default.
  for (const char* code : {"cn", "zh", "en"}) {
    INI::File f;
    ASSERT_TRUE(f.load(std::string(TESSALY_SOURCE_DIR) + "/credprov/lang/" + code + ".ini")) << code;
    for (const char* key :
         {"PrepareDevice", "DeviceNoFingerprint", "AskForFingerprint", "LookingFor", "LogonComputerUnset", "HelloUser",
          "NoUser", "RetryOrAnother", "NewDevice", "NoDevice", "PasswordInvalid", "PasswordIncorrect"}) {
      EXPECT_FALSE(f.get(key).str().empty()) << code << " " << key;
      EXPECT_FALSE(credprov::texts::defaultText(key).empty()) << key;
    }
  }
  INI::File cn;
  ASSERT_TRUE(cn.load(std::string(TESSALY_SOURCE_DIR) + "/credprov/lang/cn.ini"));
  EXPECT_EQ(platform::utf8ToUtf16(cn.get("PasswordIncorrect").str()),
            credprov::texts::defaultText("PasswordIncorrect"));
  EXPECT_TRUE(credprov::texts::defaultText("Unknown").empty());
}

TEST_F(CredLangTextsTest, ProcessWideTextsAreMadeOnceFromAnyThread) {
  std::vector<credprov::LangTexts*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &credprov::LangTexts::instance(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

}  // namespace
