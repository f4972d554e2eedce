#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/accounts.h"
#include "platform/machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/wait.h"

namespace {

// input: the tool's standard input (the password of useradd and passwd).
int machineTool(const std::vector<std::string>& args, std::string* out = nullptr, const std::string& input = "") {
  std::string o;
  int rc = testsupport::runToolWithInput(testsupport::toolPath("tessaly-machine"), args, input, &o);
  if (out) *out = o;
  return rc;
}

using testsupport::readFile;

TEST(Accounts, SidTextOfAnAccountMatchesItsRid) {
  testsupport::TempMachine m;
  std::string out;
  ASSERT_EQ(machineTool({"useradd", "alice"}, &out, "pw1\n"), 0) << out;
  ASSERT_EQ(machineTool({"useradd", "bob", "--rid", "1500"}, &out), 0) << out;
  ASSERT_EQ(machineTool({"useradd", "carol"}, &out), 0) << out;
  const std::string prefix = platform::machineInfo().sidPrefix;
  struct Case {
    const char* name;
    uint32_t rid;
  } cases[] = {{"alice", 1001}, {"bob", 1500}, {"carol", 1501}, {"ALICE", 1001}};
  for (const Case& c : cases) {
    platform::Account a;
    ASSERT_TRUE(platform::findAccount(c.name, &a)) << c.name;
    EXPECT_EQ(a.rid, c.rid) << c.name;
    EXPECT_EQ(platform::accountSidString(c.name), prefix + "-" + std::to_string(c.rid)) << c.name;
  }
  // The tool prints the SID of the account it made.
  EXPECT_EQ(out, prefix + "-1501\n");
  EXPECT_EQ(platform::accountSidString("nobody"), "");
  EXPECT_EQ(platform::accountSidString(""), "");
}

TEST(Accounts, SidTextFollowsTheMachinePrefix) {
  testsupport::TempMachine m;
  ASSERT_TRUE(platform::setMachineValue("sidPrefix", "S-1-5-21-1-2-4294967295"));
  ASSERT_TRUE(platform::addAccount("dave", "", false, {}));
  EXPECT_EQ(platform::accountSidString("dave"), "S-1-5-21-1-2-4294967295-1001");
}

TEST(Accounts, SidTextAndParse) {
  struct Case {
    const char* text;
    bool ok;
    const char* back;
  } cases[] = {
      {"S-1-5-21-1004336348-1177238915-682003330-1001", true, "S-1-5-21-1004336348-1177238915-682003330-1001"},
      {"S-1-5-32-544", true, "S-1-5-32-544"},
      {"S-1-0", true, "S-1-0"},
      {"S-1-5-4294967295", true, "S-1-5-4294967295"},
      {"S-1-5-4294967296", false, ""},
      {"S-1-5--3", false, ""},
      {"X-1-5-21", false, ""},
      {"S-1", false, ""},
      {"S-1-5-21-abc", false, ""},
  };
  for (const Case& c : cases) {
    platform::Sid sid;
    EXPECT_EQ(platform::parseSid(c.text, &sid), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(platform::sidText(sid), c.back) << c.text;
  }
  // The text is built from the last authority byte, as the Windows code builds it.
  platform::Sid s;
  s.authority[5] = 16;
  s.subAuthorities = {12288};
  EXPECT_EQ(platform::sidText(s), "S-1-16-12288");
}

TEST(Accounts, PasswordCheck) {
  testsupport::TempMachine m;
  ASSERT_TRUE(platform::addAccount("alice", "Secret;\"1", false, {"Users"}));
  ASSERT_TRUE(platform::addAccount("off", "pw", true, {"Users"}));
  ASSERT_TRUE(platform::addAccount("blank", "", false, {"Users"}));
  struct Case {
    const char* user;
    const char* password;
    int result;
  } cases[] = {
      {"alice", "Secret;\"1", platform::kAccountOk},
      {"ALICE", "Secret;\"1", platform::kAccountOk},
      {"alice", "secret;\"1", platform::kErrorLogonFailure},
      {"alice", "", platform::kErrorLogonFailure},
      {"alice", "Secret;\"1 ", platform::kErrorLogonFailure},
      {"nobody", "Secret;\"1", platform::kErrorLogonFailure},
      {"off", "pw", platform::kErrorAccountDisabled},
      {"off", "wrong", platform::kErrorLogonFailure},
      {"blank", "", platform::kAccountOk},
      {"blank", "x", platform::kErrorLogonFailure},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::logonUser(c.user, c.password), c.result) << c.user << " / " << c.password;
}

TEST(Accounts, PasswordIsNeverStoredInTheClear) {
  testsupport::TempMachine m;
  ASSERT_EQ(machineTool({"useradd", "alice"}, nullptr, "VeryDistinctive42\n"), 0);
  ASSERT_EQ(machineTool({"useradd", "bob"}, nullptr, "VeryDistinctive42"), 0);
  std::string text = readFile(m.path("accounts.ini"));
  EXPECT_EQ(text.find("VeryDistinctive42"), std::string::npos) << text;
  EXPECT_EQ(text.find("password"), std::string::npos) << "the hashes are kept apart: " << text;
  text = readFile(m.path("secrets/accounts.hashes"));
  EXPECT_EQ(text.find("VeryDistinctive42"), std::string::npos) << text;
  // Argon2id at today's work factor, salted: the same password gives two different hashes.
  size_t a = text.find("$argon2id$v=19$m=19456,t=2,p=1$");
  ASSERT_NE(a, std::string::npos) << text;
  size_t b = text.find("$argon2id$", a + 1);
  ASSERT_NE(b, std::string::npos);
  EXPECT_NE(text.substr(a, text.find('\n', a) - a), text.substr(b, text.find('\n', b) - b));
}

// The tool takes a password only on standard input, never on its command line (which every
// account can read): the first line, without its line end; no input is the empty password.
TEST(Accounts, ToolTakesPasswordsOnStandardInput) {
  testsupport::TempMachine m;
  std::string out;
  ASSERT_EQ(machineTool({"useradd", "alice"}, &out, "pässwort 汉字 ✓\r\nsecond line\n"), 0) << out;
  ASSERT_EQ(machineTool({"useradd", "blank"}, &out), 0) << out;
  EXPECT_EQ(platform::logonUser("alice", "pässwort 汉字 ✓"), platform::kAccountOk);
  EXPECT_EQ(platform::hasEmptyPassword("blank"), 1);
  ASSERT_EQ(machineTool({"passwd", "alice"}, &out, "next\n"), 0) << out;
  EXPECT_EQ(platform::logonUser("alice", "next"), platform::kAccountOk);
  ASSERT_EQ(machineTool({"passwd", "blank"}, &out, "now-set"), 0) << out;
  EXPECT_EQ(platform::logonUser("blank", "now-set"), platform::kAccountOk);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"useradd", "carol", "--password", "pw"}, 2, "--password is not taken"},
      {{"useradd", "carol", "--password=pw"}, 2, "--password is not taken"},
      {{"passwd", "alice", "--password", "pw"}, 2, "--password is not taken"},
      {{"passwd", "nosuch"}, 1, "no account 'nosuch'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machineTool(c.args, &out, "typed\n"), c.status) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  EXPECT_FALSE(platform::findAccount("carol", nullptr)) << "nothing added";
  EXPECT_EQ(platform::logonUser("alice", "next"), platform::kAccountOk) << "nothing changed";
}

// accounts.ini of an earlier installation kept PBKDF2 hashes beside the accounts: they still log
// on, and the next change of the accounts moves them into the system's hashes file.
TEST(Accounts, HashesOfAnEarlierInstallationStillCountAndMoveToTheSecrets) {
  testsupport::TempMachine m;
  const std::string salt = "0123456789abcdef";
  unsigned char h[32];
  ASSERT_EQ(PKCS5_PBKDF2_HMAC("old-pw", 6, reinterpret_cast<const unsigned char*>(salt.data()), 16, 10000, EVP_sha256(),
                              32, h),
            1);
  std::string hex;
  for (unsigned char c : h) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  std::ofstream(m.path("accounts.ini")) << "[account alice]\nname = alice\nrid = 1001\npassword = pbkdf2-sha256$10000$"
                                        << "30313233343536373839616263646566$" << hex << "\nflags = \ngroups = Users\n";
  EXPECT_EQ(platform::logonUser("alice", "old-pw"), platform::kAccountOk);
  EXPECT_EQ(platform::logonUser("alice", "other"), platform::kErrorLogonFailure);
  ASSERT_TRUE(platform::setMinPasswordLength(0));
  EXPECT_EQ(readFile(m.path("accounts.ini")).find("pbkdf2"), std::string::npos);
  EXPECT_NE(readFile(m.path("secrets/accounts.hashes")).find("pbkdf2-sha256$10000$"), std::string::npos);
  EXPECT_EQ(platform::logonUser("alice", "old-pw"), platform::kAccountOk);
  // A new password gets a new hash of today's kind.
  EXPECT_EQ(platform::changePassword("alice", "old-pw", "new-pw"), platform::kAccountOk);
  EXPECT_NE(readFile(m.path("secrets/accounts.hashes")).find("$argon2id$"), std::string::npos);
  EXPECT_EQ(platform::logonUser("alice", "new-pw"), platform::kAccountOk);
}

TEST(Accounts, EmptyPasswordTest) {
  testsupport::TempMachine m;
  ASSERT_TRUE(platform::addAccount("blank", "", false, {}));
  ASSERT_TRUE(platform::addAccount("set", "pw", false, {}));
  EXPECT_EQ(platform::hasEmptyPassword("blank"), 1);
  EXPECT_EQ(platform::hasEmptyPassword("set"), 0);
  EXPECT_EQ(platform::hasEmptyPassword("nobody"), -1);
  // A policy demanding a minimum length does not change the answer, nor the password.
  ASSERT_EQ(machineTool({"policy", "--min-password-length", "8"}), 0);
  EXPECT_EQ(platform::minPasswordLength(), 8);
  EXPECT_EQ(platform::hasEmptyPassword("blank"), 1);
  EXPECT_EQ(platform::hasEmptyPassword("set"), 0);
  EXPECT_EQ(platform::logonUser("blank", ""), platform::kAccountOk);
  EXPECT_EQ(platform::logonUser("set", "pw"), platform::kAccountOk);
}

TEST(Accounts, ChangePasswordResults) {
  testsupport::TempMachine m;
  ASSERT_TRUE(platform::addAccount("alice", "old", false, {}));
  ASSERT_TRUE(platform::setMinPasswordLength(4));
  EXPECT_EQ(platform::changePassword("nobody", "old", "newpass"), platform::kErrorUserNotFound);
  EXPECT_EQ(platform::changePassword("alice", "wrong", "x"), platform::kErrorInvalidPassword)
      << "the old password is checked before the policy";
  EXPECT_EQ(platform::changePassword("alice", "old", "abc"), platform::kErrorPasswordTooShort);
  EXPECT_TRUE(platform::checkPassword("alice", "old"));
  EXPECT_EQ(platform::changePassword("alice", "old", "newpass"), platform::kAccountOk);
  EXPECT_FALSE(platform::checkPassword("alice", "old"));
  EXPECT_TRUE(platform::checkPassword("alice", "newpass"));
}

TEST(Accounts, EnumerationWithFlagsAndGroups) {
  testsupport::TempMachine m;
  ASSERT_EQ(machineTool({"useradd", "admin", "--group", "Administrators", "--disabled"}), 0);
  ASSERT_EQ(machineTool({"useradd", "power", "--group", "Power Users,Remote Desktop Users"}), 0);
  ASSERT_EQ(machineTool({"useradd", "plain"}), 0);
  ASSERT_EQ(machineTool({"useradd", "guest", "--group", "Guests"}), 0);
  auto list = platform::localAccounts();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, "admin");
  EXPECT_TRUE(list[0].disabled());
  EXPECT_EQ(list[0].flags & platform::kAccountNormal, platform::kAccountNormal);
  EXPECT_EQ(list[0].groups, std::vector<std::string>{"Administrators"});
  EXPECT_FALSE(list[1].disabled());
  EXPECT_EQ(list[1].groups, (std::vector<std::string>{"Power Users", "Remote Desktop Users"}));
  EXPECT_EQ(list[2].groups, std::vector<std::string>{"Users"}) << "a new account is a User";
  EXPECT_EQ(platform::localGroupsOf("GUEST"), std::vector<std::string>{"Guests"});
  EXPECT_TRUE(platform::localGroupsOf("nobody").empty());
}

TEST(Accounts, AddRefusesBadOrTakenNames) {
  testsupport::TempMachine m;
  ASSERT_EQ(machineTool({"useradd", "alice"}), 0);
  std::string out;
  EXPECT_NE(machineTool({"useradd", "ALICE"}, &out), 0);
  EXPECT_NE(out.find("exists"), std::string::npos) << out;
  for (const char* bad : {"", "a/b", "a]b", "x=y", "...", "averyveryverylongname1"}) {
    std::string error;
    EXPECT_FALSE(platform::addAccount(bad, "", false, {}, 0, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  EXPECT_NE(machineTool({"useradd", "bob", "--rid", "1001"}, &out), 0) << "RID 1001 belongs to alice";
  EXPECT_EQ(platform::localAccounts().size(), 1u);
}

TEST(Accounts, CurrentAndConsoleUser) {
  testsupport::TempMachine m;
  ASSERT_EQ(machineTool({"useradd", "alice"}), 0);
  ::setenv("TESSALY_USER", "alice", 1);
  EXPECT_EQ(platform::currentUserName(), "alice");
  EXPECT_EQ(platform::userSidString(), platform::accountSidString("alice"));
  ::setenv("TESSALY_USER", "", 1);
  EXPECT_FALSE(platform::currentUserName().empty()) << "falls back to the Linux user";
  ::unsetenv("TESSALY_USER");

  EXPECT_EQ(platform::consoleSessionUserName(), "");
  std::string out;
  EXPECT_NE(machineTool({"session-user", "nobody"}, &out), 0);
  EXPECT_EQ(platform::consoleSessionUserName(), "");
  ASSERT_EQ(machineTool({"session-user", "ALICE"}, &out), 0) << out;
  EXPECT_EQ(platform::consoleSessionUserName(), "alice") << "the account's own spelling";
  ASSERT_EQ(machineTool({"session-user", "--none"}, &out), 0) << out;
  EXPECT_EQ(platform::consoleSessionUserName(), "");
}

// The record of which Linux user runs an account's sessions: kept by the administrator's tools, one
// Linux user per account, never root's.
TEST(Accounts, LinuxUserOfAnAccountIsRecordedByTheTools) {
  testsupport::TempMachine m;
  std::string out;
  ASSERT_EQ(machineTool({"useradd", "alice", "--linux-user", "64001"}, &out), 0) << out;
  ASSERT_EQ(machineTool({"useradd", "bob"}, &out), 0) << out;
  unsigned uid = 0;
  std::string name;
  ASSERT_TRUE(platform::linuxUidOfAccount("ALICE", &uid));
  EXPECT_EQ(uid, 64001u);
  ASSERT_TRUE(platform::accountOfLinuxUid(64001, &name));
  EXPECT_EQ(name, "alice");
  EXPECT_FALSE(platform::linuxUidOfAccount("bob", &uid)) << "none recorded";
  EXPECT_FALSE(platform::accountOfLinuxUid(64002, &name));
  ASSERT_EQ(machineTool({"users"}, &out), 0);
  EXPECT_NE(out.find("linux-uid=64001"), std::string::npos) << out;

  struct Bad {
    std::vector<std::string> args;
    const char* why;
  } bad[] = {
      {{"session-user", "bob", "--linux-user", "64001"}, "64001 runs alice's sessions"},
      {{"session-user", "bob", "--linux-user", "0"}, "root runs no account's sessions"},
      {{"session-user", "bob", "--linux-user", "no-such-linux-user-x"}, "unknown Linux user"},
      {{"session-user", "carol", "--linux-user", "64003"}, "no account carol"},
      {{"useradd", "carol", "--linux-user", "-5"}, "not a uid"},
  };
  for (const Bad& b : bad) EXPECT_NE(machineTool(b.args, &out), 0) << b.why;
  EXPECT_FALSE(platform::linuxUidOfAccount("bob", &uid));
  EXPECT_FALSE(platform::findAccount("carol", nullptr)) << "a refused useradd adds nothing";
  EXPECT_EQ(platform::consoleSessionUserName(), "") << "a refused session-user logs nobody on";

  ASSERT_EQ(machineTool({"session-user", "bob", "--linux-user", "64002"}, &out), 0) << out;
  ASSERT_TRUE(platform::accountOfLinuxUid(64002, &name));
  EXPECT_EQ(name, "bob");
  EXPECT_EQ(platform::consoleSessionUserName(), "bob");
  ASSERT_TRUE(platform::setAccountLinuxUid("bob", 0, true));
  EXPECT_FALSE(platform::accountOfLinuxUid(64002, &name)) << "cleared";
}

}  // namespace
