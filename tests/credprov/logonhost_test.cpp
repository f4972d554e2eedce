// The provider driven by the logon host, a real process, on a machine with the product installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/services/storedpassword.h"
#include "platform/accounts.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "tests/credprov/credprov_fixture.h"

using credtest::field;
using credtest::HostRun;
using credtest::runHost;

namespace {

const char kAlicePw[] = "Al1ce;pw\"#x";
const char kBobPw[] = "b0b-secret-42";
const char kAdminPw[] = "Adm1n-old-77";

class CredHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_.addUser("alice", kAlicePw, {"Administrators"});
    m_.addUser("bob", kBobPw, {"Users"});
    m_.addUser("carol", "carol-pw-0", {"Administrators"}, /*disabled=*/true);
    m_.addUser("dave", "dave-pw-0", {"Guests"});
    m_.addUser("erin", "erin-pw-0", {"Power Users"});
    ASSERT_TRUE(platform::setConsoleSessionUser("alice"));
  }
  // Every password of the machine: none may appear in what the host or the provider wrote.
  void expectNoPassword(const HostRun& run, const std::vector<std::string>& extra = {}) {
    std::string all = run.all();
    // The machine's own logs too.
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_.machine.path("log"))) {
      std::ifstream in(e.path());
      all.append((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> pws = {kAlicePw, kBobPw, kAdminPw, "carol-pw-0", "dave-pw-0", "erin-pw-0"};
    pws.insert(pws.end(), extra.begin(), extra.end());
    for (const std::string& pw : pws) EXPECT_EQ(all.find(pw), std::string::npos) << "password " << pw << " in output";
  }
  testsupport::InstalledMachine m_;
};

TEST_F(CredHostTest, OneTilePerEnabledUserOfTheLogonGroups) {
  HostRun run = runHost({"--scenario", "logon", "--user", "alice"}, std::string(kAlicePw) + "\n");
  std::vector<std::string> tiles = run.events("tile");
  ASSERT_EQ(tiles.size(), 3u) << run.all();
  EXPECT_EQ(field(tiles[0], "user"), "alice");
  EXPECT_EQ(field(tiles[1], "user"), "bob");
  EXPECT_EQ(field(tiles[2], "user"), "erin");  // carol is disabled, dave only a guest
  EXPECT_EQ(field(tiles[0], "imageWidth"), "128");
  EXPECT_EQ(field(tiles[0], "imageBits"), "24");
  EXPECT_EQ(field(run.event("count"), "count"), "3");
}

TEST_F(CredHostTest, TypedPasswordLogsTheRightUserOn) {
  HostRun run = runHost({"--scenario", "logon", "--user", "bob"}, std::string(kBobPw) + "\n");
  EXPECT_EQ(run.status, 0) << run.all();
  EXPECT_EQ(run.outcome(), "{\"event\":\"outcome\",\"result\":\"logon\",\"user\":\"bob\"}");
  std::string s = run.event("serialization");
  EXPECT_EQ(field(s, "messageType"), "2");
  EXPECT_EQ(field(s, "domain"), "TESSALY-PC");
  EXPECT_EQ(field(s, "passwordProtected"), "true");
  EXPECT_EQ(field(s, "packageOk"), "true");
  expectNoPassword(run);
}

// A user name outside ASCII passes the code page conversions both ways.
TEST_F(CredHostTest, NonAsciiUserLogsOnAndUnlocks) {
  m_.addUser("张三", "zs-pass-9", {"Users"});
  ASSERT_TRUE(platform::setConsoleSessionUser("张三"));
  HostRun logon = runHost({"--scenario", "logon", "--user", "张三"}, "zs-pass-9\n");
  EXPECT_EQ(logon.outcome(), "{\"event\":\"outcome\",\"result\":\"logon\",\"user\":\"张三\"}") << logon.all();
  HostRun unlock = runHost({"--scenario", "unlock"}, "zs-pass-9\n");
  EXPECT_EQ(unlock.outcome(), "{\"event\":\"outcome\",\"result\":\"unlock\",\"user\":\"张三\"}") << unlock.all();
  expectNoPassword(logon, {"zs-pass-9"});
}

TEST_F(CredHostTest, UnlockLogsTheSessionUserOn) {
  HostRun run = runHost({"--scenario", "unlock"}, std::string(kAlicePw) + "\n");
  EXPECT_EQ(run.status, 0) << run.all();
  ASSERT_EQ(run.events("tile").size(), 1u);
  EXPECT_EQ(field(run.event("tile"), "user"), "alice");
  EXPECT_EQ(field(run.event("serialization"), "messageType"), "7");
  EXPECT_EQ(run.outcome(), "{\"event\":\"outcome\",\"result\":\"unlock\",\"user\":\"alice\"}");
  expectNoPassword(run);
}

// A refused typed logon shows the incorrect-password text of the screen's language.
TEST_F(CredHostTest, WrongPasswordIsAnsweredWithTheLanguageText) {
  struct Case {
    int langId;
    const char* text;
  } cases[] = {
      {2052, "用户和密码不匹配，请检查用户名和密码"},
      {1028, "使用者和密码不符，请检查使用者名称和密码"},
      {1033, "The user name and password do not match. Please check them."},
  };
  // zh.ini holds the traditional text; its exact wording is the file's.
  std::ifstream zh(m_.langDir + "/zh.ini");
  std::string line, zhText;
  while (std::getline(zh, line))
    if (line.rfind("PasswordIncorrect = ", 0) == 0) zhText = line.substr(20);
  cases[1].text = zhText.c_str();
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::setMachineValue("defaultLangId", std::to_string(c.langId)));
    HostRun run = runHost({"--scenario", "logon", "--user", "bob"}, "not-the-password\n");
    EXPECT_EQ(run.status, 1) << run.all();
    std::string report = run.event("report");
    EXPECT_EQ(field(report, "status"), "0xC000006D");
    EXPECT_EQ(field(report, "icon"), "error");
    EXPECT_EQ(field(report, "text"), c.text) << c.langId;
    EXPECT_EQ(field(run.outcome(), "result"), "failed");
    // The password box is emptied on the screen.
    std::vector<std::string> fs = run.events("fieldString");
    ASSERT_FALSE(fs.empty());
    EXPECT_EQ(field(fs.back(), "field"), "3");
    EXPECT_EQ(field(fs.back(), "length"), "0");
    expectNoPassword(run, {"not-the-password"});
  }
}

TEST_F(CredHostTest, WithoutLanguageFilesTheDefaultTextIsShown) {
  testsupport::removeTree(m_.langDir);
  HostRun run = runHost({"--scenario", "logon", "--user", "bob"}, "nope\n");
  EXPECT_EQ(field(run.event("report"), "text"), "用户和密码不匹配，请检查用户名和密码");
}

TEST_F(CredHostTest, ChangePasswordMakesTheRequestAndStoresForItsAccount) {
  m_.addUser("Administrator", kAdminPw, {"Administrators"});
  std::string adminSid = platform::accountSidString("Administrator");
  std::string aliceSid = platform::accountSidString("alice");
  {
    testsupport::RawDb db(m_.dbPath);
    db.addRow(0, adminSid, "Administrator", "stored-old");
    db.addRow(1, aliceSid, "alice", "alice-stored");
  }
  const std::string newPw = "N3w;pass\"word";
  HostRun run = runHost({"--scenario", "changepassword"}, std::string(kAdminPw) + "\n" + newPw + "\n" + newPw + "\n");
  EXPECT_EQ(run.status, 0) << run.all();
  std::string s = run.event("serialization");
  EXPECT_EQ(field(s, "messageType"), "7");
  EXPECT_EQ(field(s, "account"), "Administrator");
  EXPECT_EQ(field(s, "domain"), "TESSALY-PC");
  EXPECT_EQ(field(s, "impersonating"), "0");
  EXPECT_EQ(run.outcome(), "{\"event\":\"outcome\",\"result\":\"changepassword\",\"user\":\"Administrator\"}");
  EXPECT_TRUE(platform::checkPassword("Administrator", newPw));
  testsupport::RawDb db(m_.dbPath);
  EXPECT_EQ(db.psw(adminSid), newPw);  // the account the request names
  EXPECT_TRUE(tessaly::isSealedPassword(db.rawPsw(adminSid))) << "stored sealed";
  EXPECT_EQ(db.psw(aliceSid), "alice-stored");  // not the console session's user
  expectNoPassword(run, {newPw});
}

TEST_F(CredHostTest, ChangePasswordWithDifferentConfirmationFailsAndStoresNothing) {
  m_.addUser("Administrator", kAdminPw, {"Administrators"});
  std::string adminSid = platform::accountSidString("Administrator");
  testsupport::RawDb(m_.dbPath).addRow(0, adminSid, "Administrator", "stored-old");
  HostRun run = runHost({"--scenario", "changepassword"}, std::string(kAdminPw) + "\nfirst-new-1\nsecond-new-2\n");
  EXPECT_EQ(run.status, 1) << run.all();
  EXPECT_EQ(field(run.outcome(), "result"), "failed");
  EXPECT_EQ(field(run.outcome(), "reason"), "no serialization");
  EXPECT_NE(field(run.outcome(), "hr"), "<none>");  // reported as a failure, not as success
  EXPECT_EQ(testsupport::RawDb(m_.dbPath).psw(adminSid), "stored-old");
  EXPECT_TRUE(platform::checkPassword("Administrator", kAdminPw));
  expectNoPassword(run, {"first-new-1", "second-new-2"});
}

// A computer name longer than the 15 characters a tile reads: no serialization, a failure result,
// and no password stored.
TEST_F(CredHostTest, UnreadableComputerNameProducesNoSerialization) {
  m_.addUser("Administrator", kAdminPw, {"Administrators"});
  std::string adminSid = platform::accountSidString("Administrator");
  testsupport::RawDb(m_.dbPath).addRow(0, adminSid, "Administrator", "stored-old");
  ASSERT_TRUE(platform::setMachineValue("computerName", "A-VERY-LONG-PC-NAME"));
  struct Case {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{"--scenario", "logon", "--user", "alice"}, std::string(kAlicePw) + "\n"},
      {{"--scenario", "changepassword"}, std::string(kAdminPw) + "\nnew-pw-1\nnew-pw-1\n"},
  };
  for (const Case& c : cases) {
    HostRun run = runHost(c.args, c.input);
    EXPECT_EQ(field(run.outcome(), "reason"), "no serialization") << run.all();
    EXPECT_EQ(field(run.outcome(), "hr"), "0x8007006F");  // ERROR_BUFFER_OVERFLOW
    expectNoPassword(run, {"new-pw-1"});
  }
  EXPECT_EQ(testsupport::RawDb(m_.dbPath).psw(adminSid), "stored-old");
}

TEST_F(CredHostTest, CredentialUiIsNotOffered) {
  HostRun run = runHost({"--scenario", "credui"}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(field(run.event("scenario"), "hr"), "0x80004001");
  EXPECT_EQ(field(run.outcome(), "result"), "unavailable");
}

TEST_F(CredHostTest, DebugOutputGoesToTheDebugLogWhenOneIsSet) {
  std::string log = m_.machine.path("debug.log");
  ::setenv("TESSALY_DEBUG_LOG", log.c_str(), 1);
  HostRun run = runHost({"--scenario", "logon", "--user", "alice"}, std::string(kAlicePw) + "\n");
  ::unsetenv("TESSALY_DEBUG_LOG");
  EXPECT_EQ(run.status, 0) << run.all();
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Cred: CFingerprintCredential::GetSerialization"), std::string::npos);
  EXPECT_NE(text.find("Cred: FingerLogonWorker started"), std::string::npos);
  EXPECT_EQ(run.err.find("Cred: CFingerprintCredential"), std::string::npos);
  EXPECT_EQ(text.find(kAlicePw), std::string::npos);
}

TEST_F(CredHostTest, UnregisteredProviderIsAnError) {
  HostRun missing = runHost({"--scenario", "logon", "--provider", "/nonexistent/libX.so"}, "");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(field(missing.outcome(), "result"), "error");
  ASSERT_TRUE(platform::RegistryHive::localMachine().deleteKey(
      "Software\\Classes\\CLSID\\{b84ca702-35a8-4e67-8d2a-6c2807b297d3}"));
  HostRun run = runHost({"--scenario", "logon"}, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(field(run.outcome(), "reason"), "the provider's class is not registered");
}

TEST(CredHostHelp, PrintsUsage) {
  std::string out;
  EXPECT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-logonhost"), {"--help"}, &out), 0);
  EXPECT_NE(out.find("--scenario"), std::string::npos);
  EXPECT_NE(out.find("changepassword"), std::string::npos);
}

}  // namespace
