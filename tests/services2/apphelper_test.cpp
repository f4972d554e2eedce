#include "app/services/apphelper.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QImage>

#include <fstream>
#include <memory>
#include <string>

#include "app/resources/resources.h"
#include "app/util/programfolder.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shelllink.h"
#include "tests/support/machine_fixture.h"

namespace {

const char* const kPrograms = "C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const char* const kDesktop = "C:\\Users\\alice\\Desktop";
const char* const kCommon = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";

void writeFile(const std::string& path, const std::string& content) {
  platform::makeFolders(path.substr(0, path.rfind('/')));
  std::ofstream(path, std::ios::binary) << content;
}

QImage defaultIcon() {
  initTessalyResources();
  return QImage(":app.ico");
}

QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

AppEntry entry(const QString& path, const QString& name, const QString& args) {
  AppEntry e;
  e.insert("appPath", path);
  e.insert("appName", name);
  e.insert("args", args);
  return e;
}

class AppHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TESSALY_USER", "alice", 1);
    setProgramFolder(QString::fromStdString(program_.dir()));
    settings_ = std::make_unique<SettingsStore>(QString::fromStdString(program_.dir()));
  }
  void TearDown() override {
    setProgramFolder(QString());
    ::unsetenv("TESSALY_USER");
  }
  // A program file on the machine, with icons of the given colours beside it.
  std::string exe(const std::string& windowsPath, std::initializer_list<Qt::GlobalColor> icons = {}) {
    std::string path = platform::linuxPath(windowsPath);
    writeFile(path, "#!/bin/sh\n");
    int i = 0;
    for (Qt::GlobalColor c : icons) {
      QImage image(48, 48, QImage::Format_ARGB32);
      image.fill(c);
      std::string icon = path + (i == 0 ? std::string(".ico") : "." + std::to_string(i) + ".ico");
      EXPECT_TRUE(image.save(QString::fromStdString(icon), "ICO")) << icon;
      ++i;
    }
    return windowsPath;
  }
  void link(const std::string& folder, const std::string& name, const std::string& target,
            const std::string& args = std::string(), const std::string& iconLocation = std::string(),
            int iconIndex = 0) {
    std::string dir = platform::linuxPath(folder);
    platform::makeFolders(dir);
    platform::ShellLink l;
    l.path = target;
    l.arguments = args;
    l.iconLocation = iconLocation;
    l.iconIndex = iconIndex;
    std::string error;
    ASSERT_TRUE(platform::writeShellLink(dir + "/" + name, l, &error)) << error;
  }

  testsupport::TempMachine m_;
  testsupport::TempDir program_;
  std::unique_ptr<SettingsStore> settings_;
};

TEST_F(AppHelperTest, ScanTakesProgramShortcutsOfTheThreeFolders) {
  std::string editor = exe("C:\\Program Files\\Editor\\editor.exe", {Qt::red});
  std::string calc = exe("C:\\Tools\\calc.exe");
  std::string unins = exe("C:\\Tools\\unins000.exe");
  std::string dotted = exe("C:\\Tools\\app.setup.uninstaller.exe");
  std::string cleaner = exe("C:\\Tools\\Uninstall Helper.exe");
  writeFile(platform::linuxPath("C:\\Tools\\readme.txt"), "text");
  std::string programs = std::string(kPrograms), common = kCommon, desktop = kDesktop;

  link(programs, "Editor.lnk", editor, "-n");
  link(programs, "Editor Two.lnk", editor, "-n");
  link(common, "EDITOR.lnk", "c:\\program files\\editor\\EDITOR.EXE", "-N");  // same record, other case
  link(common, "Editor.lnk", editor, "-other");                               // other arguments
  link(programs + "\\Accessories", "Calc.lnk", calc);
  link(programs, "Uninstall Editor.lnk", editor);
  link(programs, "编辑器卸载.lnk", editor);
  link(programs, "Setup.lnk", unins);
  link(programs, "Fancy.lnk", dotted);
  link(programs, "Remove uninst fancy.lnk", dotted);
  link(programs, "Cleaner.lnk", cleaner);
  link(programs, "Readme.lnk", "C:\\Tools\\readme.txt");
  link(programs, "Folder.lnk", "C:\\Tools");
  link(programs, "Missing.lnk", "C:\\Tools\\missing.exe");
  link(programs, "Tool.LNK", calc);
  link(programs, ".Hidden.lnk", calc);
  writeFile(platform::linuxPath(programs + "\\Broken.lnk"), "not a link");
  link(desktop, "Desk Calc.lnk", calc, "/d");
  link(desktop + "\\Sub", "Inner.lnk", calc);
  exe(desktop + "\\game.exe");

  AppHelper helper(settings_.get());
  QStringList names;
  for (const AppRecord& r : helper.shortcutApps()) names << r.appName;
  EXPECT_EQ(names, QStringList({"Calc", "Editor Two", "Editor", "Fancy", "Setup", "Desk Calc", "Editor"}));
  ASSERT_EQ(helper.shortcutApps().size(), 7);
  const AppRecord& ed = helper.shortcutApps()[2];
  EXPECT_EQ(ed.appPath, "C:\\PROGRA~1\\Editor\\editor.exe") << "the target's short form";
  EXPECT_EQ(ed.args, "-n");
  EXPECT_EQ(ed.iconIndex, "0");
  EXPECT_TRUE(ed.shown);
  EXPECT_EQ(centre(ed.icon), QColor(Qt::red));
  EXPECT_EQ(helper.shortcutApps()[3].appPath, "C:\\Tools\\APPSET~1.EXE");
  EXPECT_EQ(helper.shortcutApps()[4].appPath, "C:\\Tools\\unins000.exe");
  EXPECT_EQ(helper.shortcutApps()[6].args, "-other");
  EXPECT_EQ(helper.shortcutApps()[0].icon, defaultIcon()) << "a program without an icon";
}

// Folder links that lead back, planted files and a deep chain: the scan ends, enters each folder
// once and goes no deeper than its bound; the good shortcuts are listed.
TEST_F(AppHelperTest, ScanEndsOnLoopsPlantedFilesAndDeepFolders) {
  std::string calc = exe("C:\\Tools\\calc.exe");
  std::string programs = platform::linuxPath(kPrograms), desktop = platform::linuxPath(kDesktop);
  link(kPrograms, "Calc.lnk", calc);
  ASSERT_EQ(::symlink(".", (programs + "/a").c_str()), 0);
  ASSERT_EQ(::symlink(".", (programs + "/b").c_str()), 0);
  link(std::string(kPrograms) + "\\Sub", "Sub Calc.lnk", calc);
  ASSERT_EQ(::symlink("..", (programs + "/Sub/up").c_str()), 0);
  // Folders 1 .. kMaxFolderDepth + 1 below Programs, a shortcut in the last two.
  std::string deep = kPrograms;
  for (int i = 1; i <= AppHelper::kMaxFolderDepth + 1; ++i) {
    deep += "\\d" + std::to_string(i);
    if (i >= AppHelper::kMaxFolderDepth) link(deep, "Depth " + std::to_string(i) + ".lnk", calc);
  }
  platform::makeFolders(desktop);
  ASSERT_EQ(::symlink("/proc/self/mem", (desktop + "/mem.lnk").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (desktop + "/zero.lnk").c_str()), 0);
  ASSERT_EQ(::mkfifo((desktop + "/pipe.lnk").c_str(), 0600), 0);
  { std::ofstream big(desktop + "/big.lnk"); }
  ASSERT_EQ(::truncate((desktop + "/big.lnk").c_str(), 3LL << 30), 0);
  link(kDesktop, "Desk.lnk", calc, "/d");

  AppHelper helper(settings_.get());
  QStringList names;
  for (const AppRecord& r : helper.shortcutApps()) names << r.appName;
  const QString deepest = QString("Depth %1").arg(AppHelper::kMaxFolderDepth);
  EXPECT_EQ(names, QStringList({"Calc", deepest, "Sub Calc", "Desk"}));
}

TEST_F(AppHelperTest, MissingSpecialFoldersGiveAnEmptyList) {
  AppHelper helper(settings_.get());
  EXPECT_TRUE(helper.shortcutApps().isEmpty());
  EXPECT_TRUE(helper.manualApps().isEmpty());
  EXPECT_EQ(AppHelper::GetShellPath("C:\\nowhere.lnk"), (QMap<QString, QString>()));
}

TEST_F(AppHelperTest, ShellPathOfAShortcut) {
  std::string target = exe("C:\\Program Files\\My App\\My Application.exe");
  link(kDesktop, "App.lnk", target, "--x \"a b\"", "C:\\Icons\\set.dll", 4);
  QMap<QString, QString> map = AppHelper::GetShellPath(QString(kDesktop) + "\\App.lnk");
  EXPECT_EQ(map.value("path"), "C:\\PROGRA~1\\MYAPP~1\\MYAPPL~1.EXE");
  EXPECT_EQ(map.value("args"), "--x \"a b\"");
  EXPECT_EQ(map.value("iconPath"), "C:\\Icons\\set.dll");
  EXPECT_EQ(map.value("iconIndex"), "4");
}

TEST_F(AppHelperTest, IconOfARecord) {
  std::string app = exe("C:\\App\\app.exe", {Qt::red, Qt::green});
  std::string bare = exe("C:\\App\\bare.exe");
  QImage blue(16, 16, QImage::Format_ARGB32);
  blue.fill(Qt::blue);
  ASSERT_TRUE(blue.save(QString::fromStdString(platform::linuxPath("C:\\App\\logo.png")), "PNG"));
  writeFile(platform::linuxPath("C:\\App\\bad.ico"), "not an icon");
  const QColor none;  // the default icon
  struct Case {
    std::string appPath, iconPath, iconIndex;
    QColor colour;
  } cases[] = {
      {app, "", "", Qt::red},
      {app, "C:", "1", Qt::red},  // shorter than 4 characters: the program's first icon
      {bare, "C:\\App\\logo.png", "0", Qt::blue},
      {bare, app, "1", Qt::green},
      {bare, app, "abc", Qt::red},
      {bare, app, "5", none},
      {bare, "", "", none},
      {bare, "C:\\App\\bad.ico", "0", none},
      {"C:\\App\\missing.exe", "", "", none},
  };
  const QImage fallback = defaultIcon();
  ASSERT_FALSE(fallback.isNull()) << "the program's icon resource";
  for (const Case& c : cases) {
    AppRecord r;
    r.appPath = QString::fromStdString(c.appPath);
    r.iconPath = QString::fromStdString(c.iconPath);
    r.iconIndex = QString::fromStdString(c.iconIndex);
    QImage icon = AppHelper::loadAppIcon(r);
    std::string what = c.appPath + " / " + c.iconPath + " / " + c.iconIndex;
    if (c.colour.isValid()) {
      EXPECT_EQ(icon.size(), QSize(32, 32)) << what;
      EXPECT_EQ(centre(icon), c.colour) << what;
    } else {
      EXPECT_EQ(icon, fallback) << what;
    }
  }
}

TEST_F(AppHelperTest, StoredEntriesBecomeRecordsInOrder) {
  EXPECT_TRUE(AppHelper::toAppRecords({}).isEmpty());
  std::string app = exe("C:\\App\\app.exe", {Qt::red});
  AppEntry full = entry(QString::fromStdString(app), "App", "-a");
  full.insert("iconPath", "");
  full.insert("iconIndex", "0");
  AppEntry noArgs;
  noArgs.insert("appPath", "C:\\App\\other.exe");
  noArgs.insert("appName", "Other");
  QList<AppRecord> records = AppHelper::toAppRecords({full, noArgs, full});
  ASSERT_EQ(records.size(), 3) << "duplicates stay";
  EXPECT_EQ(records[0].appName, "App");
  EXPECT_EQ(records[0].args, "-a");
  EXPECT_EQ(centre(records[0].icon), QColor(Qt::red));
  EXPECT_EQ(records[1].appPath, "C:\\App\\other.exe");
  EXPECT_EQ(records[1].args, "");
  EXPECT_EQ(records[1].iconPath, "");
  EXPECT_EQ(records[1].icon, defaultIcon());
  EXPECT_TRUE(records[1].shown);
}

TEST_F(AppHelperTest, EqualityIgnoresCaseAndTheIconFields) {
  AppRecord a;
  a.appPath = "C:\\App\\app.exe";
  a.appName = "App";
  a.args = "-x";
  AppRecord b = a;
  b.appPath = "c:\\app\\APP.EXE";
  b.appName = "APP";
  b.args = "-X";
  b.iconPath = "C:\\other.ico";
  b.iconIndex = "3";
  b.shown = false;
  EXPECT_TRUE(a == b);
  for (QString AppRecord::*field : {&AppRecord::appPath, &AppRecord::appName, &AppRecord::args}) {
    AppRecord c = a;
    c.*field += "2";
    EXPECT_FALSE(a == c);
  }
}

TEST_F(AppHelperTest, HandAddedListChangesOnlyInMemory) {
  settings_->setManualApps({entry("C:\\A\\a.exe", "a", ""), entry("C:\\B\\b.exe", "b", "")});
  AppHelper helper(settings_.get());
  ASSERT_EQ(helper.manualApps().size(), 2);
  AppRecord c = AppHelper::makeManualApp(QString::fromStdString(exe("C:\\Tools\\setup.x64.exe", {Qt::green})));
  EXPECT_EQ(c.appName, "setup");
  EXPECT_EQ(c.appPath, "C:\\Tools\\setup.x64.exe");
  EXPECT_TRUE(c.args.isEmpty() && c.iconPath.isEmpty() && c.iconIndex.isEmpty());
  EXPECT_EQ(centre(c.icon), QColor(Qt::green));

  helper.addManualApp(c);
  helper.addManualApp(c);  // no duplicate test
  ASSERT_EQ(helper.manualApps().size(), 4);
  AppRecord upper = c;
  upper.appPath = c.appPath.toUpper();
  helper.removeManualApp(upper);
  ASSERT_EQ(helper.manualApps().size(), 2) << "both occurrences go";
  helper.removeManualApp(helper.manualApps()[0]);  // an element of the list itself
  ASSERT_EQ(helper.manualApps().size(), 1);
  EXPECT_EQ(helper.manualApps()[0].appName, "b");
  EXPECT_EQ(settings_->manualApps().size(), 2) << "the stored list is the dialog's to write";
}

TEST_F(AppHelperTest, EnumFolderCountsRegularFiles) {
  for (const char* f : {"a.txt", "b.exe", ".hidden", "sub/c.txt", "sub/deeper/d.txt"})
    writeFile(platform::linuxPath(std::string("C:\\Count\\") + f), "x");
  AppHelper helper(nullptr);
  EXPECT_EQ(helper.EnumFolder("C:\\Count", false), 3);
  EXPECT_EQ(helper.EnumFolder("C:\\Count", true), 5);
  EXPECT_EQ(helper.EnumFolder("C:\\Nowhere", true), 0);
}

// The threads of this process.
int threadCount() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// The one test of the process-wide helper: a background build, then instance() from here.
TEST_F(AppHelperTest, PreloadBuildsTheOneInstance) {
  const int threadsBefore = threadCount();
  link(kCommon, "Calc.lnk", exe("C:\\Tools\\calc.exe"));
  settings_->setManualApps({entry("C:\\A\\a.exe", "a", "")});
  settings_->sync();
  AppHelper::startPreload();
  AppHelper* helper = AppHelper::instance();
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper, AppHelper::instance());
  ASSERT_EQ(helper->shortcutApps().size(), 1) << "instance() waits for the finished build";
  EXPECT_EQ(helper->shortcutApps()[0].appName, "Calc");
  ASSERT_EQ(helper->manualApps().size(), 1);
  EXPECT_EQ(helper->manualApps()[0].appName, "a");

  // The program's end joins the preload threads before its windows go: none is left after.
  AppHelper::startPreload();
  AppHelper::startPreload();
  AppHelper::waitPreload();
  EXPECT_EQ(threadCount(), threadsBefore) << "every preload thread is joined";
}

}  // namespace
