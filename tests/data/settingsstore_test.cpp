#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QSettings>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/services/settingsstore.h"
#include "app/util/programfolder.h"
#include "tests/support/installed_machine.h"
#include "tests/support/wait.h"

namespace {

using testsupport::readFile;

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
  testsupport::TempDir dir_;
  QString folder() const { return QString::fromStdString(dir_.dir()); }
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
  EXPECT_NE(::stat(dir_.path("Velorin.ini").c_str(), &st), 0) << "reading makes no file";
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
  std::string text = readFile(dir_.path("Velorin.ini"));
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

// The sections and key names of the file, as earlier installations wrote them: every key the
// store writes is one of these, and a file holding them is read by the store.
TEST_F(SettingsTest, EveryKeyHasItsNameInTheFile) {
  AppEntry finger;
  finger.insert("appPath", "/opt/a/run");
  finger.insert("appName", "Run");
  finger.insert("iconPath", "/opt/a/run.ico");
  finger.insert("iconIndex", "2");
  finger.insert("args", "-q");
  AppEntry manual;
  manual.insert("appPath", "/opt/m/go");
  manual.insert("appName", "Go");
  using Write = std::function<void(SettingsStore&)>;
  using Read = std::function<QString(SettingsStore&)>;
  const Write fingerGroup = [&](SettingsStore& s) { s.setFingerApps(7, 1, 3, {finger}); };
  const Write manualGroup = [&](SettingsStore& s) { s.setManualApps({manual}); };
  auto fingerField = [](const char* key) {
    return Read([key](SettingsStore& s) {
      QList<AppEntry> apps = s.fingerApps(7, 1, 3);
      return apps.size() == 1 ? apps[0].value(key) : QString("%1 entries").arg(apps.size());
    });
  };
  auto manualField = [](const char* key) {
    return Read([key](SettingsStore& s) {
      QList<AppEntry> apps = s.manualApps();
      return apps.size() == 1 ? apps[0].value(key) : QString("%1 entries").arg(apps.size());
    });
  };
  auto text = [](bool b) { return QString(b ? "true" : "false"); };
  struct Case {
    std::string section, key, value;
    Write write;
    Read read;  // the value as the store gives it, as text
  } cases[] = {
      {"config", "appOn", "false", [](SettingsStore& s) { s.setAppOn(false); },
       [&](SettingsStore& s) { return text(s.appOn()); }},
      {"config", "showOn", "false", [](SettingsStore& s) { s.setShowOn(false); },
       [&](SettingsStore& s) { return text(s.showOn()); }},
      {"config", "checkUpgrade", "false", [](SettingsStore& s) { s.setCheckUpgrade(false); },
       [&](SettingsStore& s) { return text(s.checkUpgrade()); }},
      {"config", "ignoreVerNo", "20991231", [](SettingsStore& s) { s.setIgnoreVerNo("20991231"); },
       [](SettingsStore& s) { return s.ignoreVerNo(); }},
      {"config", "userGuideDone", "true", [](SettingsStore& s) { s.setUserGuideDone(true); },
       [&](SettingsStore& s) { return text(s.userGuideDone()); }},
      {"config", "lc", "200", [](SettingsStore& s) { s.setLastCheckDay(200); },
       [](SettingsStore& s) { return QString::number(s.lastCheckDay()); }},
      {"config", "lang", ":/lang/I18n_en.qm", [](SettingsStore& s) { s.setLang(":/lang/I18n_en.qm"); },
       [](SettingsStore& s) { return s.lang(); }},
      {"fingerApp_7_1_3", "size", "1", fingerGroup,
       [](SettingsStore& s) { return QString::number(s.fingerApps(7, 1, 3).size()); }},
      {"fingerApp_7_1_3", "1\\appPath", "/opt/a/run", fingerGroup, fingerField("appPath")},
      {"fingerApp_7_1_3", "1\\appName", "Run", fingerGroup, fingerField("appName")},
      {"fingerApp_7_1_3", "1\\iconPath", "/opt/a/run.ico", fingerGroup, fingerField("iconPath")},
      {"fingerApp_7_1_3", "1\\iconIndex", "2", fingerGroup, fingerField("iconIndex")},
      {"fingerApp_7_1_3", "1\\args", "-q", fingerGroup, fingerField("args")},
      {"manualApp", "size", "1", manualGroup, [](SettingsStore& s) { return QString::number(s.manualApps().size()); }},
      {"manualApp", "1\\appPath", "/opt/m/go", manualGroup, manualField("appPath")},
      {"manualApp", "1\\appName", "Go", manualGroup, manualField("appName")},
  };

  // Written by the store: the file holds exactly these keys, under these names.
  {
    SettingsStore s(folder());
    for (const Case& c : cases) c.write(s);
    s.sync();
  }
  std::map<std::string, std::map<std::string, std::string>> file;
  {
    std::istringstream in(readFile(dir_.path("Velorin.ini")));
    std::string section;
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      if (line.front() == '[' && line.back() == ']') {
        section = line.substr(1, line.size() - 2);
        continue;
      }
      const size_t eq = line.find('=');
      ASSERT_NE(eq, std::string::npos) << line;
      file[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  size_t keys = 0;
  for (const auto& section : file) keys += section.second.size();
  EXPECT_EQ(keys, std::size(cases)) << readFile(dir_.path("Velorin.ini"));
  for (const Case& c : cases) {
    auto section = file.find(c.section);
    ASSERT_NE(section, file.end()) << "no section [" << c.section << "]";
    auto key = section->second.find(c.key);
    ASSERT_NE(key, section->second.end()) << "no key " << c.key << " in [" << c.section << "]";
    EXPECT_EQ(key->second, c.value) << c.section << "/" << c.key;
  }

  // Written by hand, as an earlier installation left it: the store reads every key.
  {
    std::ofstream out(dir_.path("Velorin.ini"), std::ios::trunc);
    std::string section;
    for (const Case& c : cases) {
      if (c.section != section) out << "[" << (section = c.section) << "]\n";
      out << c.key << "=" << c.value << "\n";
    }
  }
  SettingsStore s(folder());
  for (const Case& c : cases) EXPECT_EQ(c.read(s).toStdString(), c.value) << c.section << "/" << c.key;
}

// The whole file after one run of every writer, byte for byte, as earlier releases wrote it; and
// that file read back by a fresh store.
TEST_F(SettingsTest, TheFileIsTheOneEarlierReleasesWrote) {
  const std::string expected =
      "[config]\n"
      "appOn=false\n"
      "checkUpgrade=false\n"
      "ignoreVerNo=1.0.7\n"
      "lang=:/lang/I18n_en.qm\n"
      "lc=45\n"
      "showOn=true\n"
      "userGuideDone=true\n"
      "\n"
      "[fingerApp_3_1_2]\n"
      "1\\appName=甲\n"
      "1\\appPath=/opt/程序/a\n"
      "1\\args=-x\n"
      "1\\iconIndex=0\n"
      "1\\iconPath=/opt/程序/a.ico\n"
      "size=1\n"
      "\n"
      "[manualApp]\n"
      "1\\appName=B\n"
      "1\\appPath=/opt/b\n"
      "size=1\n";
  {
    SettingsStore s(folder());
    s.setAppOn(false);
    s.setShowOn(true);
    s.setCheckUpgrade(false);
    s.setIgnoreVerNo("1.0.7");
    s.setUserGuideDone(true);
    s.setLastCheckDay(45);
    s.setLang(":/lang/I18n_en.qm");
    s.setFingerApps(3, 1, 2, {app("/opt/程序/a", "甲")});
    s.setManualApps({app("/opt/b", "B")});
  }
  EXPECT_EQ(readFile(dir_.path("Velorin.ini")), expected);

  testsupport::TempDir other;
  std::ofstream(other.path("Velorin.ini"), std::ios::binary) << expected;
  SettingsStore s(QString::fromStdString(other.dir()));
  EXPECT_FALSE(s.appOn());
  EXPECT_TRUE(s.showOn());
  EXPECT_FALSE(s.checkUpgrade());
  EXPECT_EQ(s.ignoreVerNo(), "1.0.7");
  EXPECT_TRUE(s.userGuideDone());
  EXPECT_EQ(s.lastCheckDay(), 45);
  EXPECT_EQ(s.lang(), ":/lang/I18n_en.qm");
  QList<AppEntry> finger = s.fingerApps(3, 1, 2);
  ASSERT_EQ(finger.size(), 1);
  EXPECT_EQ(finger[0], app("/opt/程序/a", "甲"));
  QList<AppEntry> manual = s.manualApps();
  ASSERT_EQ(manual.size(), 1);
  EXPECT_EQ(manual[0].value("appPath"), "/opt/b");
  EXPECT_EQ(manual[0].value("appName"), "B");
}

// Each plain setting under its name and with its default: a file holding another key's name
// leaves the setting at its default.
TEST_F(SettingsTest, EachKeyHasItsOwnNameAndDefault) {
  struct Case {
    SettingsStore::Key key;
    const char* name;
    QVariant fallback;
  } cases[] = {
      {SettingsStore::AppOn, "config/appOn", true},
      {SettingsStore::ShowOn, "config/showOn", true},
      {SettingsStore::CheckUpgrade, "config/checkUpgrade", true},
      {SettingsStore::IgnoreVerNo, "config/ignoreVerNo", QString()},
      {SettingsStore::UserGuideDone, "config/userGuideDone", QString("false")},
      {SettingsStore::LastCheckDay, "config/lc", 1},
      {SettingsStore::Lang, "config/lang", QString()},
  };
  std::set<std::string> names;
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsStore::keyName(c.key).toStdString(), c.name);
    EXPECT_EQ(SettingsStore::keyDefault(c.key), c.fallback) << c.name;
    EXPECT_EQ(SettingsStore::keyDefault(c.key).type(), c.fallback.type()) << c.name;
    names.insert(SettingsStore::keyName(c.key).toStdString());
  }
  EXPECT_EQ(names.size(), std::size(cases)) << "no two settings share a key";
}

TEST_F(SettingsTest, UserGuideDoneIsTrueOnlyForTheWordTrue) {
  struct Case {
    const char* stored;
    bool done;
  } cases[] = {{"TRUE", true}, {"True", true}, {"true", true}, {"1", false}, {"yes", false}, {"", false}};
  for (const Case& c : cases) {
    std::ofstream(dir_.path("Velorin.ini"), std::ios::trunc) << "[config]\nuserGuideDone=" << c.stored << "\n";
    SettingsStore s(folder());
    EXPECT_EQ(s.userGuideDone(), c.done) << c.stored;
  }
}

TEST_F(SettingsTest, ReloadPicksUpAReplacedFile) {
  SettingsStore s(folder());
  s.setLang("a");
  std::ofstream(dir_.path("Velorin.ini"), std::ios::trunc) << "[config]\nlang=b\nlc=17\n";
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
  QSettings raw(dir_.path("Velorin.ini").c_str(), QSettings::IniFormat);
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
  EXPECT_NE(readFile(dir_.path("Velorin.ini")).find("程序"), std::string::npos) << "written as UTF-8";
}

TEST_F(SettingsTest, CredentialProviderLanguageFile) {
  SettingsStore s(folder());
  EXPECT_FALSE(s.writeCredLangFile("en")) << "no Cred/lang folder";
  ASSERT_EQ(::mkdir(dir_.path("Cred").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir_.path("Cred/lang").c_str(), 0755), 0);
  ASSERT_TRUE(s.writeCredLangFile("en"));
  EXPECT_EQ(readFile(dir_.path("Cred/lang/lang.ini")), "lang = en");
  ASSERT_TRUE(s.writeCredLangFile("cn"));
  EXPECT_EQ(readFile(dir_.path("Cred/lang/lang.ini")), "lang = cn");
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
  testsupport::InstalledMachine m;
  ASSERT_EQ(m.status, 0) << m.output;
  EXPECT_EQ(programFolder(), QString::fromStdString(m.folder));
  SettingsStore* s = SettingsStore::instance();
  EXPECT_EQ(s->filePath(), QString::fromStdString(m.folder + "/Velorin.ini"));
  EXPECT_TRUE(s->writeCredLangFile("en")) << "the installation made Cred/lang";
  EXPECT_EQ(readFile(m.folder + "/Cred/lang/lang.ini"), "lang = en");
}

}  // namespace
