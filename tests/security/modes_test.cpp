// The modes of every file the product saves and every folder it makes, under each umask, and the
// sync of every save before its rename. Each case runs this program again with the umask set and
// synclog.so preloaded (into it and every tool it starts), so the saves are recorded as they go.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/services/restoreolddata.h"
#include "app/services/settingsstore.h"
#include "app/util/appconstants.h"
#include "app/util/programfolder.h"
#include "platform/accounts.h"
#include "platform/banner.h"
#include "platform/credprotect.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/machinelog.h"
#include "platform/machineseal.h"
#include "platform/namedmutex.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/sessionnotify.h"
#include "platform/sessionwindow.h"
#include "platform/sharedfolder.h"
#include "platform/sharedmemory.h"
#include "tests/support/installed_machine.h"
#include "tests/support/wait.h"

namespace {

// Where a path of the table lies.
enum class In { Machine, Program };

// The modes docs/security.md gives, for what the saves below make.
struct ExpectedMode {
  In in;
  const char* path;
  mode_t mode;
};
const ExpectedMode kModes[] = {
    {In::Machine, "machine.ini", 0644},
    {In::Machine, "accounts.ini", 0644},
    {In::Machine, "registry", 0755},
    {In::Machine, "registry/HKLM.reg", 0644},
    {In::Machine, "users", 0755},
    {In::Machine, "secrets", 0700},
    {In::Machine, "secrets/accounts.hashes", 0600},
    {In::Machine, "secrets/seal.key", 0600},
    {In::Machine, "secrets/credprotect.key", 0600},
    {In::Machine, "seal.pub", 0644},
    {In::Machine, "objects", 0755},
    {In::Machine, "objects/global", 01777},
    {In::Machine, "objects/system", 0755},
    {In::Machine, "sessions", 0755},
    {In::Machine, "sessions/1", 0755},
    {In::Machine, "sessions/1/topmost", 0644},
    {In::Machine, "log", 01777},
    {In::Machine, "log/modes.log", 0644},
    {In::Program, "", 0755},
    {In::Program, "libKOVACredentialProvider.so", 0755},
    {In::Program, "Cred", 0755},
    {In::Program, "Cred/lang", 0755},
    {In::Program, "Cred/lang/en.ini", 0644},
    {In::Program, "Cred/lang/lang.ini", 0644},
    {In::Program, "Velorin.ini", 0644},
    {In::Program, "data", 01777},
    {In::Program, "data/Velorin.db", 0666},  // every account's desktop program writes its rows
};

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

const char kLogVariable[] = "TESSALY_SYNC_LOG";

// The saves of an installation, its accounts, the logon screen's and the desktop program's, made
// in this process and in the tools it starts; then each path's mode against the table.
void saveEverythingAndCheckModes() {
  testsupport::InstalledMachine m;
  ASSERT_EQ(m.status, 0) << m.output;
  m.addUser("alice", "pw", {"Users"});
  ASSERT_EQ(testsupport::machineTool({"passwd", "alice"}, nullptr, "pw2\n"), 0);
  ASSERT_TRUE(platform::RegistryHive::user("alice").writeString("Software\\X", "v", "1"));
  ASSERT_TRUE(platform::RegistryHive::localMachine().writeString("Software\\X", "v", "1"));
  ASSERT_TRUE(platform::setMachineValue("consoleUser", "alice"));
  std::u16string pw = u"x";
  platform::DWORD n = 512;
  std::u16string out(n, u'\0');
  ASSERT_TRUE(platform::CredProtectW(0, &pw[0], 2, &out[0], &n, nullptr));
  platform::NamedMutex mutex("Global\\tessaly_mode_test");
  ASSERT_EQ(mutex.wait(1000), platform::WaitResult::Acquired);
  mutex.release();
  platform::appendMachineLog("modes", "a line");
  ::setenv("TESSALY_SESSION", "1", 1);
  platform::NamedMutex local("Local\\tessaly_mode_test");
  ASSERT_EQ(local.wait(1000), platform::WaitResult::Acquired);
  local.release();
  auto section = platform::SharedSection::create("Global\\tessaly_mode_test", 64);
  ASSERT_TRUE(section);
  platform::setTopmostHolder("modes");
  std::unique_ptr<platform::SessionNotifyReceiver> receiver =
      platform::SessionNotifyReceiver::open([](const platform::WindowMessage&) {}, 1);
  ASSERT_NE(receiver, nullptr);
  ASSERT_TRUE(platform::setWindowTitle(*receiver, "Tessaly"));
  {
    SettingsStore settings(QString::fromStdString(m.folder));
    settings.setLang(QStringLiteral(":/lang/I18n_en.qm"));
    settings.setFingerApps(0, 1, 2, {});
    ASSERT_TRUE(settings.writeCredLangFile(QStringLiteral("en")));
  }
  // The restore of an earlier installation's files, kept private there: the copies get the modes
  // of the files they replace.
  {
    const std::string old = platform::linuxPath("C:\\Old");
    ASSERT_TRUE(platform::makeFolders(old));
    for (const char* name : {"Velorin.db", "Velorin.ini", "lang.ini"})
      ASSERT_TRUE(platform::replaceFile(old + "/" + name, "old", 0600));
    ::setenv("TESSALY_USER", "alice", 1);
    ASSERT_TRUE(platform::RegistryHive::currentUser().writeString(
        QString::fromStdU16String(registryKeyPath()).toStdString(), "dataBakPath", "C:\\Old"));
    setProgramFolder(QString::fromStdString(m.folder));
    setRestoreQuestion([] { return true; });
    RestoreReport report = restoreOldData();
    setRestoreQuestion(nullptr);
    setProgramFolder(QString());
    ASSERT_EQ(report.files.size(), 3);
    for (const RestoredFile& f : report.files) EXPECT_TRUE(f.copied) << f.target.toStdString();
  }
  // Named files beside the table's, in the folders of the account (here root's) and of the
  // system: named mutexes, a receiver and its window title, a section, a hive, the password helper.
  const auto folderOf = [](const std::string& path) { return path.substr(0, path.rfind('/')); };
  EXPECT_EQ(modeOf(mutex.path()), 0644u);
  EXPECT_EQ(modeOf(local.path()), 0644u);
  EXPECT_EQ(modeOf(folderOf(local.path())), 0700u);
  EXPECT_EQ(modeOf(receiver->path()), 0600u);
  EXPECT_EQ(modeOf(folderOf(receiver->path())), 0700u);
  EXPECT_EQ(modeOf(receiver->path().substr(0, receiver->path().size() - 5) + ".title"), 0644u);
  EXPECT_EQ(modeOf(section->path()), 0600u);
  EXPECT_EQ(modeOf(platform::accountFolderOf(::geteuid())), 0700u);
  EXPECT_EQ(modeOf(platform::accountFolderOf(::geteuid()) + "/HKCU"), 0700u);
  EXPECT_EQ(modeOf(platform::RegistryHive::user("alice").filePath()), 0600u);
  EXPECT_EQ(modeOf(platform::passwordCheckHelperPath()), ::geteuid() == 0 ? 04755u : 0755u);
  for (const ExpectedMode& e : kModes) {
    const std::string base = (e.in == In::Machine ? m.machine.dir() : m.folder) + "/";
    std::string path = base + e.path;
    if (!path.empty() && path.back() == '/') path.pop_back();
    EXPECT_EQ(modeOf(path), e.mode) << path;
  }
}

// The renames into the test's folders (their names hold folder) whose source the renaming process
// had not synced before.
std::vector<std::string> renamesWithoutSync(const std::string& log, const std::string& folder) {
  std::vector<std::string> unsynced;
  std::set<std::string> synced;  // "<pid> <path>"
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string pid, what, from, to;
    words >> pid >> what >> from >> to;
    if (what == "sync") {
      synced.insert(pid + " " + from);
    } else if (what == "rename" && to.find(folder) != std::string::npos) {
      if (!synced.count(pid + " " + from)) unsynced.push_back(line);
      synced.erase(pid + " " + from);
    }
  }
  return unsynced;
}

class MachineModes : public ::testing::TestWithParam<mode_t> {};

TEST_P(MachineModes, EveryFileAndFolderHasItsModeAndEverySaveIsSyncedBeforeItsRename) {
  if (std::getenv(kLogVariable)) {
    ::umask(GetParam());
    saveEverythingAndCheckModes();
    return;
  }
  testsupport::TempDir dir;
  const std::string log = dir.path("sync.log");
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  ::setenv(kLogVariable, log.c_str(), 1);
  ::setenv("LD_PRELOAD", (std::string(TESSALY_LIB_DIR) + "/synclog.so").c_str(), 1);
  std::string output;
  const int rc = testsupport::runTool("/proc/self/exe", {filter}, &output, 240000);
  ::unsetenv("LD_PRELOAD");
  ::unsetenv(kLogVariable);
  EXPECT_EQ(rc, 0) << output;
  const std::string lines = testsupport::readFile(log);
  EXPECT_NE(lines.find(" sync "), std::string::npos) << "nothing recorded: " << output;
  EXPECT_NE(lines.find(" rename "), std::string::npos) << "nothing recorded: " << output;
  // Every save into the test's temporary folders (the machine folder and the program folder in it).
  for (const std::string& line : renamesWithoutSync(lines, "/tessaly-")) ADD_FAILURE() << "renamed unsynced: " << line;
}

INSTANTIATE_TEST_SUITE_P(Umasks, MachineModes, ::testing::Values(000, 022, 027, 077),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Umask%03o", static_cast<unsigned>(info.param));
                           return std::string(name);
                         });

}  // namespace
