// Another local account (a process running as nobody) against an installed machine: it reads no
// stored password, no account hash and no secret, cannot change what the logon screen loads, and
// its own desktop program still stores and changes its own password.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/services/dbhelper.h"
#include "app/services/dbkey.h"
#include "app/services/settingsstore.h"
#include "app/services/storedpassword.h"
#include "platform/accounts.h"
#include "platform/credprotect.h"
#include "platform/inifile.h"
#include "platform/machine.h"
#include "platform/machinelog.h"
#include "platform/machineseal.h"
#include "platform/namedmutex.h"
#include "platform/registry.h"
#include "platform/sessionnotify.h"
#include "platform/sharedfolder.h"
#include "platform/sharedmemory.h"
#include "tests/credprov/credprov_fixture.h"
#include "tests/security/helper_process.h"
#include "tests/support/other_account.h"
#include "tests/support/wait.h"

namespace {

const char kProviderServerKey[] = "Software\\Classes\\CLSID\\{b84ca702-35a8-4e67-8d2a-6c2807b297d3}\\InprocServer32";

// A check inside the child: a failure is written to the standard error and counted.
struct ChildChecks {
  int failures = 0;
  void expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "as nobody: %s\n", what.c_str());
    ++failures;
  }
  int result() const { return failures == 0 ? 0 : 1; }
};

using testsupport::readFile;

// True when path cannot be opened with flags, for want of the right.
bool refusedToOpen(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EACCES;
}

bool refusedToRead(const std::string& path) { return refusedToOpen(path, O_RDONLY); }
bool refusedToWrite(const std::string& path) { return refusedToOpen(path, O_WRONLY); }

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

class OtherAccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::canRunAsNobody()) GTEST_SKIP() << "needs root to run a process as nobody";
    testsupport::letEveryoneReach(m_.machine.dir());
    m_.addUser("alice", alicePw_, {"Administrators"});
    m_.addUser("bob", bobPw_, {"Users"});
    m_.addUser("off", "off-pw", {"Users"}, true);
    aliceSid_ = platform::accountSidString("alice");
    bobSid_ = platform::accountSidString("bob");
    // Alice's row as her desktop program stores it; bob's as an earlier installation left it (in
    // the clear), then sealed by his next password change.
    DbHelper db(m_.dbPath);
    ASSERT_TRUE(db.isOpen()) << db.openError();
    NewUserRecord alice;
    alice.sid = aliceSid_;
    alice.account = "alice";
    alice.psw = alicePw_;
    alice.isFpLoginOn = 1;
    ASSERT_TRUE(db.insertUser(alice));
    testsupport::RawDb(m_.dbPath).addRow(1, bobSid_, "bob", "bob-plain-old");
    ASSERT_TRUE(db.updatePassword(bobSid_, bobPw_));
  }

  testsupport::InstalledMachine m_;
  const std::string alicePw_ = "alice-Pässwort-汉字-✓";
  const std::string bobPw_ = "bob-새-pass";
  std::string aliceSid_, bobSid_;
};

TEST_F(OtherAccountTest, ReadsNoStoredPasswordFromTheDatabase) {
  const std::string db = m_.dbPath;
  int rc = testsupport::runAsNobody([&] {
    ChildChecks c;
    std::vector<std::string> values;
    try {
      values = testsupport::RawDb(db, true).pswColumns();
    } catch (const std::exception& e) {
      c.expect(false, std::string("the database does not open with the key: ") + e.what());
    }
    c.expect(values.size() == 2, "two rows");
    for (const std::string& v : values) {
      c.expect(tessaly::isSealedPassword(v), "a psw in the clear: " + v);
      c.expect(v.find("alice") == std::string::npos && v.find("bob") == std::string::npos, "password text in " + v);
      std::string plain;
      c.expect(!tessaly::openSealedPassword(v, &plain), "a sealed password opened");
    }
    c.expect(refusedToRead(platform::machineSealPrivateKeyPath()), "the private sealing key is readable");
    return c.result();
  });
  EXPECT_EQ(rc, 0) << "see the standard error above";
  // The same with the sqlcipher shell run as nobody, the key typed on its standard input.
  if (::access("/usr/bin/sqlcipher", X_OK) == 0 && ::access("/usr/bin/setpriv", X_OK) == 0) {
    std::string out;
    std::string key = tessaly::databaseKeyBytes();
    key.pop_back();  // the text without its zero byte opens the file too
    int status = testsupport::runToolWithInput(
        "/usr/bin/setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/sqlcipher", m_.dbPath},
        "PRAGMA key='" + key + "';\nselect account || '|' || psw from ComputerUser order by userIndex;\n", &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("alice|$tsb1$"), std::string::npos) << out;
    EXPECT_NE(out.find("bob|$tsb1$"), std::string::npos) << out;
    EXPECT_EQ(out.find(alicePw_), std::string::npos) << out;
    EXPECT_EQ(out.find(bobPw_), std::string::npos) << out;
    EXPECT_EQ(out.find("bob-plain-old"), std::string::npos) << out;
  }
  // The system opens both.
  testsupport::RawDb raw(m_.dbPath);
  EXPECT_EQ(raw.psw(aliceSid_), alicePw_);
  EXPECT_EQ(raw.psw(bobSid_), bobPw_);
}

TEST_F(OtherAccountTest, ReadsNoAccountHashOrSecretButChecksPasswordsThroughTheHelper) {
  // The CredProtect key exists once a password was protected; make it so.
  std::u16string pw = u"x";
  platform::DWORD n = 512;
  std::u16string out(n, u'\0');
  ASSERT_TRUE(platform::CredProtectW(0, &pw[0], 2, &out[0], &n, nullptr));
  ASSERT_TRUE(platform::setAccountLinuxUid("alice", testsupport::nobodyUid())) << "nobody runs alice's sessions";
  const std::string machine = m_.machine.dir();
  int rc = testsupport::runAsNobody([&] {
    ChildChecks c;
    for (const char* secret : {"secrets/accounts.hashes", "secrets/seal.key", "secrets/credprotect.key"})
      c.expect(refusedToRead(machine + "/" + secret), std::string(secret) + " is readable");
    c.expect(::opendir((machine + "/secrets").c_str()) == nullptr && errno == EACCES, "secrets/ can be listed");
    std::string accounts = readFile(machine + "/accounts.ini");
    c.expect(accounts.find("[account alice]") != std::string::npos, "accounts.ini unreadable");
    c.expect(accounts.find("password") == std::string::npos && accounts.find("argon2") == std::string::npos,
             "accounts.ini holds hashes");
    // The helper answers, as for the system.
    c.expect(platform::logonUser("alice", alicePw_) == platform::kAccountOk, "alice's right password refused");
    c.expect(platform::logonUser("alice", "wrong") == platform::kErrorLogonFailure, "a wrong password taken");
    // Another account's password, and whether it is disabled, are not its to check.
    c.expect(platform::logonUser("off", "off-pw") == platform::kErrorLogonFailure, "another account checked");
    c.expect(platform::logonUser("bob", bobPw_) == platform::kErrorLogonFailure, "another account checked");
    c.expect(platform::logonUser("nosuch", "x") == platform::kErrorLogonFailure, "unknown account");
    c.expect(platform::hasEmptyPassword("alice") == 0, "alice's password counts as empty");
    // What it cannot write stays as it was.
    c.expect(platform::changePassword("alice", alicePw_, "taken-over") != platform::kAccountOk, "changed a password");
    c.expect(!platform::setAccountPassword("bob", "taken-over"), "set a password");
    return c.result();
  });
  EXPECT_EQ(rc, 0) << "see the standard error above";
  EXPECT_EQ(platform::logonUser("alice", alicePw_), platform::kAccountOk);
  EXPECT_EQ(platform::logonUser("bob", bobPw_), platform::kAccountOk);
}

TEST_F(OtherAccountTest, CannotChangeWhatTheLogonScreenLoads) {
  std::string registered;
  ASSERT_TRUE(platform::RegistryHive::localMachine().readString(kProviderServerKey, "", &registered));
  ASSERT_EQ(registered, m_.folder + "/libKOVACredentialProvider.so") << "the installed copy is registered";
  const std::string library = readFile(registered);
  const std::string machine = m_.machine.dir(), folder = m_.folder;
  int rc = testsupport::runAsNobody([&] {
    ChildChecks c;
    c.expect(!platform::RegistryHive::localMachine().writeString(kProviderServerKey, "", "/tmp/mine.so"),
             "the registration was written");
    c.expect(refusedToWrite(machine + "/registry/HKLM.reg"), "HKLM.reg is writable");
    c.expect(refusedToWrite(registered), "the provider library is writable");
    c.expect(refusedToWrite(folder + "/libsensorport.so"), "the SDK library is writable");
    int fd = ::open((folder + "/libmine.so").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
    c.expect(fd < 0, "a file was added to the program folder");
    if (fd >= 0) ::close(fd);
    c.expect(::rename((machine + "/registry/HKLM.reg").c_str(), (machine + "/registry/old.reg").c_str()) != 0,
             "the hive was moved");
    c.expect(!platform::setMachineValue("consoleUser", "alice"), "machine.ini was written");
    c.expect(refusedToWrite(platform::passwordCheckHelperPath()), "the password check helper is writable");
    return c.result();
  });
  EXPECT_EQ(rc, 0) << "see the standard error above";
  std::string now;
  ASSERT_TRUE(platform::RegistryHive::localMachine().readString(kProviderServerKey, "", &now));
  EXPECT_EQ(now, registered);
  EXPECT_EQ(readFile(registered), library);
}

TEST_F(OtherAccountTest, ItsOwnDesktopProgramStoresAndChangesItsOwnPassword) {
  m_.addUser("carol", "carol-✓", {"Users"});
  ASSERT_TRUE(platform::setAccountLinuxUid("carol", testsupport::nobodyUid())) << "nobody runs carol's sessions";
  const std::string carolSid = platform::accountSidString("carol");
  const std::string db = m_.dbPath;
  int rc = testsupport::runAsNobody([&] {
    ChildChecks c;
    c.expect(platform::userSidString() == carolSid, "carol's SID");
    c.expect(platform::logonUser("carol", "carol-✓") == platform::kAccountOk, "carol's password check");
    DbHelper helper(db);
    c.expect(helper.isOpen(), "the database does not open: " + helper.openError());
    NewUserRecord row;
    row.sid = carolSid;
    row.account = "carol";
    row.psw = "carol-✓";
    row.isFpLoginOn = 1;
    c.expect(helper.insertUser(row), "carol's row was not added");
    c.expect(helper.updatePassword(carolSid, "carol-汉字-ä"), "carol's password was not changed");
    c.expect(helper.currentUser().sid == carolSid, "carol's row is not the current user's");
    return c.result();
  });
  EXPECT_EQ(rc, 0) << "see the standard error above";
  testsupport::RawDb raw(m_.dbPath);
  EXPECT_TRUE(tessaly::isSealedPassword(raw.rawPsw(carolSid)));
  EXPECT_EQ(raw.psw(carolSid), "carol-汉字-ä");
  EXPECT_EQ(raw.psw(aliceSid_), alicePw_) << "another row untouched";
}

// A machine without its sealing keys (installed before they existed): the system makes them on
// its first seal; another account cannot, and then stores no password at all rather than one in
// the clear.
TEST_F(OtherAccountTest, WithoutTheMachinesKeysNoPasswordIsStoredInTheClear) {
  m_.addUser("carol", "carol-pw", {"Users"});
  ASSERT_TRUE(platform::setAccountLinuxUid("carol", testsupport::nobodyUid()));
  const std::string carolSid = platform::accountSidString("carol");
  ASSERT_EQ(::unlink(platform::machineSealPublicKeyPath().c_str()), 0);
  ASSERT_EQ(::unlink(platform::machineSealPrivateKeyPath().c_str()), 0);
  const std::string db = m_.dbPath;
  int rc = testsupport::runAsNobody([&] {
    ChildChecks c;
    DbHelper helper(db);
    NewUserRecord row;
    row.sid = carolSid;
    row.account = "carol";
    row.psw = "carol-pw";
    c.expect(!helper.insertUser(row), "a row was added without a sealing key");
    c.expect(!helper.updatePassword(aliceSid_, "in-the-clear"), "a password was changed without a sealing key");
    return c.result();
  });
  EXPECT_EQ(rc, 0) << "see the standard error above";
  testsupport::RawDb raw(m_.dbPath);
  EXPECT_EQ(raw.rawPsw(carolSid), "<no row>");
  // The old sealing key is gone, so alice's stored value no longer opens; it was not overwritten.
  EXPECT_TRUE(tessaly::isSealedPassword(raw.rawPsw(aliceSid_)));
  // The system makes a new pair on its next seal.
  DbHelper system(m_.dbPath);
  EXPECT_TRUE(system.updatePassword(aliceSid_, alicePw_));
  EXPECT_EQ(raw.psw(aliceSid_), alicePw_);
  EXPECT_EQ(modeOf(platform::machineSealPrivateKeyPath()), 0600u);
}

TEST_F(OtherAccountTest, TheHelperChecksOnlyTheMachineItIsInstalledIn) {
  const std::string helper = platform::passwordCheckHelperPath();
  ASSERT_TRUE(platform::setAccountLinuxUid("alice", testsupport::nobodyUid())) << "nobody runs alice's sessions";
  ASSERT_EQ(modeOf(helper), 04755u) << "set-user-ID, owned by the system";
  auto ask = [&](const std::string& name, const std::string& password) {
    return securitytest::HelperProcess(name, password, securitytest::HelperProcess::kAsCaller, helper).wait();
  };
  int rc = testsupport::runAsNobody([&] {
    ChildChecks c;
    // A machine of nobody's own, where alice's password is "mine", named by the environment.
    char tmpl[] = "/tmp/tessaly-nobody-XXXXXX";
    c.expect(::mkdtemp(tmpl) != nullptr, "no folder of its own");
    std::string own = std::string(tmpl) + "/machine";
    platform::setMachineDir(own);
    c.expect(platform::initMachine(own) && platform::addAccount("alice", "mine", false, {}), "no machine of its own");
    ::setenv("TESSALY_MACHINE", own.c_str(), 1);
    c.expect(ask("alice", "mine") == platform::kCheckMismatch, "the helper checked the caller's machine");
    c.expect(ask("alice", alicePw_) == platform::kCheckMatch, "the helper refused the installed machine's password");
    c.expect(ask("off", "off-pw") == 3, "another account's check made");
    c.expect(ask("alice-no-zero-byte", "") == 3, "an unknown account's check made");
    platform::setMachineDir(std::string());
    testsupport::removeTree(tmpl);
    return c.result();
  });
  EXPECT_EQ(rc, 0) << "see the standard error above";
}

}  // namespace
