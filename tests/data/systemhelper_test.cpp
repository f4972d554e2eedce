#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/services/accounthelper.h"
#include "app/util/appconstants.h"
#include "app/util/programfolder.h"
#include "app/util/systemhelper.h"
#include "platform/accounts.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "tests/support/installed_machine.h"

namespace {

using platform::RegistryHive;

const char* const kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const kProductKey = "Software\\KOVATech\\Tessaly_RV";

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(Constants, Values) {
  EXPECT_EQ(productDisplayName(), "Tessaly");
  EXPECT_EQ(editionCode(), "RV");
  EXPECT_EQ(appVersionNumber(), "20190101");
  EXPECT_EQ(appReleaseDate(), "2019-01-01");
  EXPECT_EQ(registryKeyPath(), u"Software\\KOVATech\\Tessaly_RV");
  EXPECT_TRUE(sdkInitString.empty());
}

TEST(Constants, UpdateServerIsASetting) {
  testsupport::TempMachine m;
  EXPECT_EQ(updateCheckUrl(), defaultUpdateServer() + "/appcast/VelorinRelease_RV.php");
  ASSERT_TRUE(RegistryHive::localMachine().writeString(kProductKey, "updateServer", "http://127.0.0.1:8123/"));
  EXPECT_EQ(updateCheckUrl(), "http://127.0.0.1:8123/appcast/VelorinRelease_RV.php");
}

class AutoRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TESSALY_USER", "alice", 1); }
  void TearDown() override { ::unsetenv("TESSALY_USER"); }
  std::string runValue() {
    std::string v = "<missing>";
    RegistryHive::currentUser().readString(kRunKey, "Tessaly_RV", &v);
    return v;
  }
  testsupport::TempMachine m_;
};

TEST_F(AutoRunTest, WrittenOnceAndRecognised) {
  SystemHelper* h = SystemHelper::instance();
  EXPECT_FALSE(h->isAutoRun());
  EXPECT_TRUE(h->setAutoRun());
  EXPECT_TRUE(h->isAutoRun());
  const std::string data = runValue();
  EXPECT_EQ(data.front(), '"');
  EXPECT_EQ(data.substr(data.size() - 9), "\" startup");
  EXPECT_EQ(data.find('/'), std::string::npos) << data;
  EXPECT_EQ(data, SystemHelper::autoRunData().toStdString());
  // A second call leaves the value, and the hive file, untouched.
  ino_t before = inodeOf(RegistryHive::currentUser().filePath());
  EXPECT_TRUE(h->setAutoRun());
  EXPECT_EQ(inodeOf(RegistryHive::currentUser().filePath()), before);
  EXPECT_TRUE(h->removeAutoRun());
  EXPECT_FALSE(h->isAutoRun());
  EXPECT_EQ(runValue(), "<missing>");
}

TEST_F(AutoRunTest, OtherSpellingOrOtherFolderIsNotSet) {
  SystemHelper* h = SystemHelper::instance();
  const std::string data = SystemHelper::autoRunData().toStdString();
  std::string upper = data;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& other : {upper, std::string("\"C:\\Other\\Tessaly.exe\" startup"), data + " "}) {
    ASSERT_TRUE(RegistryHive::currentUser().writeString(kRunKey, "Tessaly_RV", other));
    EXPECT_FALSE(h->isAutoRun()) << other;
    h->setAutoRun();
    EXPECT_EQ(runValue(), data);
  }
}

TEST_F(AutoRunTest, RemovingWhenNothingIsSetChangesNothing) {
  EXPECT_TRUE(SystemHelper::instance()->removeAutoRun());
  struct stat st {};
  EXPECT_NE(::stat(RegistryHive::currentUser().filePath().c_str(), &st), 0) << "no hive was written";
}

TEST(ProductKey, ValuesAfterInstall) {
  testsupport::InstalledMachine m{testsupport::Install().args({"--data-bak", "C:\\旧数据"})};
  ASSERT_EQ(m.status, 0) << m.output;
  SystemHelper* h = SystemHelper::instance();
  EXPECT_EQ(h->dbPathValue(), "C:\\Program Files\\KOVATech\\Tessaly\\data\\Velorin.db");
  EXPECT_EQ(h->installPathValue(), "C:\\Program Files\\KOVATech\\Tessaly");
  // Texts come in the ANSI code page (936 here): "旧数据" in GBK.
  EXPECT_EQ(h->dataBakPath(), "C:\\\xbe\xc9\xca\xfd\xbe\xdd");
  h->clearDataBakPath();
  std::string v = "<missing>";
  EXPECT_TRUE(RegistryHive::currentUser().readString(kProductKey, "dataBakPath", &v)) << "the value stays";
  EXPECT_EQ(v, "");
  EXPECT_EQ(h->dataBakPath(), "");
}

TEST(ProductKey, MissingValuesReadEmpty) {
  testsupport::TempMachine m;
  SystemHelper* h = SystemHelper::instance();
  testing::internal::CaptureStdout();
  EXPECT_EQ(h->dbPathValue(), "") << "no product key";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(RegistryHive::localMachine().writeString(kProductKey, "installPath", "C:\\T"));
  ASSERT_TRUE(RegistryHive::currentUser().createKey(kProductKey));
  testing::internal::CaptureStdout();
  EXPECT_EQ(h->dbPathValue(), "");
  EXPECT_EQ(h->dataBakPath(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "无法查询有关的注册表信息\n无法查询有关的注册表信息\n");
  // A value longer than the 255 characters the query takes fails like a missing one.
  ASSERT_TRUE(RegistryHive::localMachine().writeString(kProductKey, "kova_dpath", std::string(256, 'x')));
  testing::internal::CaptureStdout();
  EXPECT_EQ(h->dbPathValue(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "无法查询有关的注册表信息\n");
  ASSERT_TRUE(RegistryHive::localMachine().writeString(kProductKey, "kova_dpath", std::string(255, 'x')));
  EXPECT_EQ(h->dbPathValue(), std::string(255, 'x'));
  ino_t before = inodeOf(RegistryHive::currentUser().filePath());
  h->clearDataBakPath();
  EXPECT_EQ(inodeOf(RegistryHive::currentUser().filePath()), before) << "nothing written";
  EXPECT_FALSE(RegistryHive::currentUser().readString(kProductKey, "dataBakPath", static_cast<std::string*>(nullptr)));
}

TEST(ProgramFolder, Order) {
  testsupport::InstalledMachine m;
  ASSERT_EQ(m.status, 0) << m.output;
  EXPECT_EQ(programFolder(), QString::fromStdString(m.folder)) << "the installed folder";
  ::setenv("TESSALY_PROGRAM_DIR", "/opt/x", 1);
  EXPECT_EQ(programFolder(), "/opt/x");
  setProgramFolder("/opt/y");
  EXPECT_EQ(programFolder(), "/opt/y");
  setProgramFolder(QString());
  ::unsetenv("TESSALY_PROGRAM_DIR");
  ASSERT_TRUE(RegistryHive::localMachine().writeString(kProductKey, "installPath", "C:\\Not\\There"));
  EXPECT_EQ(programFolder(), QString::fromStdString(testsupport::toolPath("")).chopped(1))
      << "the executable's folder when the install folder is missing";
}

TEST(FileHelpers, CopyRemoveBaseName) {
  testsupport::TempDir d;
  const QString src = QString::fromStdString(d.path("x.db"));
  std::ofstream(d.path("x.db")) << "one";
  std::ofstream(d.path("y.db")) << "two";
  EXPECT_TRUE(copyFile(src, src, false)) << "same file: nothing to copy";
  QString backslashed = src;
  backslashed.replace('/', '\\');
  EXPECT_TRUE(copyFile(src, backslashed, false)) << "the target's backslashes are read as slashes";
  EXPECT_FALSE(copyFile(src, QString::fromStdString(d.path("y.db")), false));
  EXPECT_TRUE(copyFile(src, QString::fromStdString(d.path("y.db")), true));
  QFile y(QString::fromStdString(d.path("y.db")));
  ASSERT_TRUE(y.open(QIODevice::ReadOnly));
  EXPECT_EQ(y.readAll(), "one");
  EXPECT_FALSE(copyFile(QString::fromStdString(d.path("missing")), QString::fromStdString(d.path("z")), true));
  EXPECT_TRUE(removeFile(QString::fromStdString(d.path("y.db"))));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(d.path("y.db"))));
  EXPECT_TRUE(removeFile(QString::fromStdString(d.path("never"))));
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {{"C:/Tools/setup.x64.exe", "setup"}, {"C:\\Tools\\setup.exe", "setup"}, {"/a/b", "b"}, {"/a/.rc", ""}};
  for (const Case& c : cases) EXPECT_EQ(fileBaseName(c.path), c.base) << c.path;
  EXPECT_EQ(programFilesPath(), "C:\\Program Files");
}

TEST(AccountHelper, PasswordChecksAndSids) {
  testsupport::TempMachine m;
  ASSERT_EQ(testsupport::machineTool({"useradd", "alice"}, nullptr, "right\n"), 0);
  ASSERT_EQ(testsupport::machineTool({"useradd", "blank"}), 0);
  ASSERT_EQ(testsupport::machineTool({"useradd", "张三"}, nullptr, "密码\n"), 0);
  EXPECT_TRUE(checkWindowsPassword("alice", "right"));
  EXPECT_FALSE(checkWindowsPassword("alice", "wrong"));
  EXPECT_FALSE(checkWindowsPassword("alice", ""));
  EXPECT_FALSE(checkWindowsPassword("nobody", "right"));
  EXPECT_EQ(hasEmptyPassword("blank"), 1);
  EXPECT_EQ(hasEmptyPassword("alice"), 0);
  EXPECT_EQ(hasEmptyPassword("nobody"), -1);
  // The password check takes name and password as typed (UTF-8): a password beyond the ANSI code
  // page is checked as it is, and its code-page form ('?' for what GBK cannot hold) is refused.
  ASSERT_EQ(testsupport::machineTool({"useradd", "wide"}, nullptr, "ä汉字✓\n"), 0);
  EXPECT_TRUE(checkWindowsPassword("张三", "密码"));
  EXPECT_TRUE(checkWindowsPassword("wide", "ä汉字✓"));
  EXPECT_FALSE(checkWindowsPassword("wide", "?汉字?"));
  // The other names are bytes of the ANSI code page (GBK here).
  const std::string zhangsan = "\xd5\xc5\xc8\xfd";
  EXPECT_EQ(accountSidString(zhangsan), platform::accountSidString("张三"));
  ::setenv("TESSALY_USER", "张三", 1);
  EXPECT_EQ(currentUserName(), zhangsan);
  EXPECT_EQ(userSidString(), platform::machineInfo().sidPrefix + "-1003");
  ::unsetenv("TESSALY_USER");
  ASSERT_EQ(testsupport::machineTool({"session-user", "alice"}), 0);
  EXPECT_EQ(consoleSessionUserName(), "alice");
}

}  // namespace
