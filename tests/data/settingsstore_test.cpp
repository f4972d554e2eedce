#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QSettings>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/services/settingsstore.h"
#include "app/util/programfolder.h"
#include "tests/data/installed_machine.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

AppEntry app(const QString& path, const QString& name) {
  AppEntry e;
  e.insert("appPath", path);
  e.insert("appName", name);
  e.insert("iconPath", path + ".ico");
  e.insert("iconIndex", "0");
  e.insert("args", "-x");
  return e;
}

class SettingsTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  QString folder() const { return QString::fromStdString(dir.dir()); }
};

TEST_F(SettingsTest, FreshInstallationReadsTheDefaults) {
  SettingsStore s(folder());
  EXPECT_TRUE(s.appOn());
  EXPECT_TRUE(s.showOn());
  EXPECT_TRUE(s.checkUpgrade());
  EXPECT_EQ(s.lastCheckDay(), 1);
  EXPECT_EQ(s.lang(), "");
  EXPECT_EQ(s.ignoreVerNo(), "");
  EXPECT_FALSE(s.userGuideDone());
  EXPECT_TRUE(s.fingerApps(0, 0, 1).isEmpty());
  EXPECT_TRUE(s.manualApps().isEmpty());
  struct stat st {};
  EXPECT_NE(::stat(dir.path("Velorin.ini").c_str(), &st), 0) << "reading makes no file";
}

TEST_F(SettingsTest, ValuesRoundTripInTheConfigSection) {
  {
    SettingsStore s(folder());
    s.setShowOn(false);
    s.setCheckUpgrade(false);
    s.setIgnoreVerNo("20200101");
    s.setLastCheckDay(366);
    s.setLang(":/lang/I18n_en.qm");
    s.setUserGuideDone(true);
    s.setAppOn(false);
  }
  std::string text = readFile(dir.path("Velorin.ini"));
  EXPECT_NE(text.find("[config]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("showOn=false\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("//"), std::string::npos) << "the doubled slash is folded: " << text;
  SettingsStore s(folder());
  EXPECT_FALSE(s.showOn());
  EXPECT_FALSE(s.checkUpgrade());
  EXPECT_EQ(s.ignoreVerNo(), "20200101");
  EXPECT_EQ(s.lastCheckDay(), 366);
  EXPECT_EQ(s.lang(), ":/lang/I18n_en.qm");
  EXPECT_TRUE(s.userGuideDone());
  EXPECT_FALSE(s.appOn());
}

TEST_F(SettingsTest, UserGuideDoneIsTrueOnlyForTheWordTrue) {
  struct Case {
    const char* stored;
    bool done;
  } cases[] = {{"TRUE", true}, {"True", true}, {"true", true}, {"1", false}, {"yes", false}, {"", false}};
  for (const Case& c : cases) {
    std::ofstream(dir.path("Velorin.ini"), std::ios::trunc) << "[config]\nuserGuideDone=" << c.stored << "\n";
    SettingsStore s(folder());
    EXPECT_EQ(s.userGuideDone(), c.done) << c.stored;
  }
}

TEST_F(SettingsTest, ReloadPicksUpAReplacedFile) {
  SettingsStore s(folder());
  s.setLang("a");
  std::ofstream(dir.path("Velorin.ini"), std::ios::trunc) << "[config]\nlang=b\nlc=17\n";
  s.reload();
  EXPECT_EQ(s.lang(), "b");
  EXPECT_EQ(s.lastCheckDay(), 17);
}

TEST_F(SettingsTest, FingerGroups) {
  SettingsStore s(folder());
  s.setFingerApps(3, 0, 1, {app("/a", "A"), app("/b", "B"), app("/c", "C")});
  s.setFingerApps(3, 0, 1, {app("/d", "D")});
  auto left = s.fingerApps(3, 0, 1);
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].value("appPath"), "/d");
  EXPECT_EQ(left[0].value("iconPath"), "/d.ico");
  EXPECT_EQ(left[0].value("args"), "-x");
  EXPECT_TRUE(s.fingerApps(3, 1, 1).isEmpty()) << "the right thumb is another group";
  s.setFingerApps(3, 1, 1, {app("/r", "R")});
  EXPECT_EQ(s.fingerApps(3, 1, 1)[0].value("appName"), "R");
  EXPECT_EQ(s.fingerApps(3, 0, 1)[0].value("appName"), "D");
  // An entry without args gets an empty args; a manual entry keeps two keys only.
  AppEntry partial;
  partial.insert("appPath", "/p");
  s.setFingerApps(12, 1, 5, {partial});
  s.setManualApps({app("/m", "M")});
  s.sync();
  QSettings raw(dir.path("Velorin.ini").c_str(), QSettings::IniFormat);
  EXPECT_TRUE(raw.contains("fingerApp_12_1_5/1/args"));
  EXPECT_EQ(raw.value("fingerApp_12_1_5/1/args", "x").toString(), "");
  EXPECT_EQ(raw.value("fingerApp_12_1_5/size").toInt(), 1);
  EXPECT_EQ(raw.value("fingerApp_3_0_1/size").toInt(), 1);
  EXPECT_FALSE(raw.contains("fingerApp_3_0_1/2/appPath"));
  EXPECT_TRUE(raw.contains("manualApp/1/appName"));
  EXPECT_FALSE(raw.contains("manualApp/1/iconPath"));
  auto manual = s.manualApps();
  ASSERT_EQ(manual.size(), 1);
  EXPECT_EQ(manual[0].size(), 2);
  EXPECT_EQ(manual[0].value("appPath"), "/m");
}

TEST_F(SettingsTest, TextsKeepTheirCharacters) {
  SettingsStore s(folder());
  AppEntry e = app("C:\\程序\\a b=c;d.exe", "名字 \"q\"");
  s.setManualApps({e});
  s.setIgnoreVerNo("v=1; x");
  SettingsStore again(folder());
  EXPECT_EQ(again.manualApps()[0].value("appPath"), "C:\\程序\\a b=c;d.exe");
  EXPECT_EQ(again.manualApps()[0].value("appName"), "名字 \"q\"");
  EXPECT_EQ(again.ignoreVerNo(), "v=1; x");
  EXPECT_NE(readFile(dir.path("Velorin.ini")).find("程序"), std::string::npos) << "written as UTF-8";
}

TEST_F(SettingsTest, CredentialProviderLanguageFile) {
  SettingsStore s(folder());
  EXPECT_FALSE(s.writeCredLangFile("en")) << "no Cred/lang folder";
  ASSERT_EQ(::mkdir(dir.path("Cred").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.path("Cred/lang").c_str(), 0755), 0);
  ASSERT_TRUE(s.writeCredLangFile("en"));
  EXPECT_EQ(readFile(dir.path("Cred/lang/lang.ini")), "lang = en");
  ASSERT_TRUE(s.writeCredLangFile("cn"));
  EXPECT_EQ(readFile(dir.path("Cred/lang/lang.ini")), "lang = cn");
}

TEST_F(SettingsTest, TwoThreadsWriteUnderTheirOwnKeys) {
  SettingsStore s(folder());
  std::atomic<int> badReads{0};
  const int kRounds = 60;
  std::thread a([&] {
    for (int i = 0; i < kRounds; ++i) {
      s.setFingerApps(1, 0, 2, {app("/a" + QString::number(i), "A"), app("/a2", "A")});
      s.setLastCheckDay(i + 1);
    }
  });
  std::thread b([&] {
    for (int i = 0; i < kRounds; ++i) {
      s.setManualApps({app("/b" + QString::number(i), "B")});
      s.setLang("lang" + QString::number(i));
      auto read = s.fingerApps(1, 0, 2);
      for (const AppEntry& e : read)
        if (e.value("appName") != "A") ++badReads;
    }
  });
  a.join();
  b.join();
  EXPECT_EQ(badReads.load(), 0);
  SettingsStore after(folder());
  auto fa = after.fingerApps(1, 0, 2);
  ASSERT_EQ(fa.size(), 2);
  EXPECT_EQ(fa[0].value("appPath"), "/a" + QString::number(kRounds - 1));
  EXPECT_EQ(after.lastCheckDay(), kRounds);
  auto ma = after.manualApps();
  ASSERT_EQ(ma.size(), 1);
  EXPECT_EQ(ma[0].value("appPath"), "/b" + QString::number(kRounds - 1));
  EXPECT_EQ(after.lang(), "lang" + QString::number(kRounds - 1));
}

TEST(SettingsInstance, LivesInTheInstalledProgramFolder) {
  datatest::InstalledMachine m;
  ASSERT_EQ(m.status, 0) << m.output;
  EXPECT_EQ(programFolder(), QString::fromStdString(m.folder));
  SettingsStore* s = SettingsStore::instance();
  EXPECT_EQ(s->filePath(), QString::fromStdString(m.folder + "/Velorin.ini"));
  EXPECT_TRUE(s->writeCredLangFile("en")) << "the installation made Cred/lang";
  EXPECT_EQ(readFile(m.folder + "/Cred/lang/lang.ini"), "lang = en");
}

}  // namespace
