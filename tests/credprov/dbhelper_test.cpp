// The provider's database access on the file `tessaly-machine install` made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/services/storedpassword.h"
#include "app/util/jsonobject.h"
#include "credprov/credential.h"
#include "credprov/dbhelper.h"
#include "credprov/helpers.h"
#include "credprov/provider.h"
#include "platform/accounts.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/lsa.h"
#include "platform/machine.h"
#include "platform/machineseal.h"
#include "platform/registry.h"
#include "tests/credprov/credprov_fixture.h"

namespace {

// The provider's helper, not the desktop program's of the same name.
using credprov::DbHelper;

class CredDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platform::addAccount("alice", "x", false, {"Users"}, 0, &error)) << error;
    sid = platform::accountSidString("alice");
    testsupport::RawDb raw(m_.dbPath);
    raw.addRow(3, sid, "alice", "old \"quoted\"; pw");
    SQLite::Statement q(raw.db, "insert into Devices(duid) values ('MOD-1')");
    q.exec();
    SQLite::Statement f(raw.db, "insert into UserFingerprint(sid, fpTemp, handNo, fingerNo) values (?, ?, 1, 2)");
    f.bind(1, sid);
    static const char templ[] = {'T', 0, 'P', 0};
    f.bind(2, templ, 4);
    f.exec();
  }
  testsupport::InstalledMachine m_;
  std::string sid;
};

TEST_F(CredDbTest, ReadsTheUserTheModuleAndTheTemplate) {
  DbHelper db(m_.dbPath);
  ASSERT_TRUE(db.isOpen());
  EXPECT_EQ(db.deviceUid(), "MOD-1");
  credprov::LogonUserRecord r = db.logonUserByIndex(3);
  EXPECT_EQ(r.sid, sid);
  EXPECT_EQ(r.userIndex, 3);
  EXPECT_EQ(r.account, "alice");
  EXPECT_EQ(r.psw, "old \"quoted\"; pw");
  EXPECT_EQ(r.isFpLoginOn, 1);
  credprov::LogonUserRecord none = db.logonUserByIndex(4);
  EXPECT_TRUE(none.sid.empty());
  EXPECT_TRUE(none.account.empty());
  credprov::Finger f = db.templateOf(sid, 1, 2);
  EXPECT_EQ(f.handNo, 1);
  EXPECT_EQ(f.fpTemp, std::string("T\0P\0", 4));
  EXPECT_EQ(db.templateOf(sid, 0, 2).handNo, -1);
  EXPECT_EQ(db.templateOf("", 1, 2).handNo, -1);
}

TEST_F(CredDbTest, JsonAnswers) {
  DbHelper db(m_.dbPath);
  JsonObject u = db.userJsonBySid(sid);
  std::string account, psw;
  int32_t on = 0;
  EXPECT_TRUE(u.Get("account", account));
  EXPECT_EQ(account, "alice");
  EXPECT_TRUE(u.Get("psw", psw));
  EXPECT_EQ(psw, "old \"quoted\"; pw");
  EXPECT_TRUE(u.Get("fpLoginOn", on));
  EXPECT_EQ(on, 1);
  EXPECT_TRUE(db.userJsonBySid("S-1-0").IsEmpty());
  JsonObject fps = db.fingerprintsJsonOfSid(sid);
  EXPECT_EQ(fps["fpAry"].GetArraySize(), 1);
  int64_t id = -1;
  ASSERT_TRUE(fps["fpAry"][0u].Get("fpTempId", id));
  JsonObject owner = db.userJsonByTemplateId(id);
  EXPECT_TRUE(owner.Get("account", account));
  EXPECT_EQ(account, "alice");
  EXPECT_TRUE(db.userJsonByTemplateId(id + 1).IsEmpty());
  EXPECT_EQ(db.fingerprintsOfSid(sid).size(), 1u);
  EXPECT_EQ(db.loginTemplates().size(), 1u);
  EXPECT_TRUE(db.fingerprintExists(sid, 1, 2));
  EXPECT_FALSE(db.fingerprintExists(sid, 1, 3));
  EXPECT_TRUE(db.isFpLoginOn(sid));
}

TEST_F(CredDbTest, PasswordIsStoredForTheAccountsRowOnly) {
  DbHelper db(m_.dbPath);
  const std::string pw = "new'\"; drop table ComputerUser; --";
  EXPECT_TRUE(db.updatePasswordOfAccount("alice", pw));
  EXPECT_EQ(testsupport::RawDb(m_.dbPath).psw(sid), pw);
  EXPECT_TRUE(tessaly::isSealedPassword(testsupport::RawDb(m_.dbPath).rawPsw(sid)));
  EXPECT_EQ(credprov::storedPasswordToWide(db.logonUserByIndex(3).psw), platform::utf8ToUtf16(pw));
  // An account with no row, and a name no local account has: nothing is written.
  std::string error;
  ASSERT_TRUE(platform::addAccount("bob", "y", false, {"Users"}, 0, &error)) << error;
  EXPECT_FALSE(db.updatePasswordOfAccount("bob", "z"));
  EXPECT_FALSE(db.updatePasswordOfAccount("nobody", "z"));
  testsupport::RawDb raw(m_.dbPath);
  SQLite::Statement q(raw.db, "select count(1) from ComputerUser");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(q.getColumn(0).getInt(), 1);
}

// The logon serializes what the desktop program stored: a sealed password (UTF-8 inside), or one
// an earlier installation left in the clear, UTF-8 when its bytes are UTF-8, else the ANSI code
// page (936 here).
TEST_F(CredDbTest, StoredPasswordsAreDecodedByTheirForm) {
  auto sealed = [](const std::string& utf8) {
    std::string column;
    EXPECT_TRUE(tessaly::sealPassword(utf8, &column));
    return column;
  };
  const std::string gbkHan = "\xBA\xBA\xD7\xD6";  // 汉字 in GBK
  std::string damaged = sealed("pw");
  damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
  struct Case {
    std::string column;
    std::u16string wide;
  } cases[] = {
      {sealed("pässwort"), u"pässwort"},
      {sealed("汉字密码"), u"汉字密码"},
      {sealed("ok✓"), u"ok✓"},
      {sealed(""), u""},
      {"plain-ascii;\"pw", u"plain-ascii;\"pw"},
      {"旧汉字", u"旧汉字"},
      {gbkHan, u"汉字"},
      {damaged, u""},  // a sealed value that does not open gives no password
      {"$tsb1$not base64!", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::utf16ToUtf8(credprov::storedPasswordToWide(c.column)), platform::utf16ToUtf8(c.wide))
        << c.column;
}

// Well-formed UTF-8 only: what is not (an earlier installation's ANSI bytes) goes to the code page.
TEST(StoredPassword, Utf8Validity) {
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"abc", true},
      {"ä汉✓", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xBA\xBA", false},
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xE6\x97", false},
      {"\x80", false},
      {"a\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tessaly::isValidUtf8(c.bytes), c.valid) << c.bytes;
}

// A sealed box opens only with this machine's private key, differs every time, and hides its length
// only up to the box's fixed overhead.
TEST(StoredPassword, SealedToThisMachineOnly) {
  testsupport::TempMachine a;
  std::string one, two, plain;
  ASSERT_TRUE(platform::createMachineSealKeys());
  ASSERT_TRUE(tessaly::sealPassword("secret-汉字", &one));
  ASSERT_TRUE(tessaly::sealPassword("secret-汉字", &two));
  EXPECT_NE(one, two);
  EXPECT_EQ(one.find("secret"), std::string::npos);
  ASSERT_TRUE(tessaly::openSealedPassword(one, &plain));
  EXPECT_EQ(plain, "secret-汉字");
  {
    testsupport::TempMachine b;  // another machine, with its own key pair
    std::string other;
    EXPECT_FALSE(tessaly::openSealedPassword(one, &other));
    ASSERT_TRUE(tessaly::sealPassword("x", &other));
    platform::setMachineDir(a.dir());
    EXPECT_FALSE(tessaly::openSealedPassword(other, &plain));
  }
}

TEST_F(CredDbTest, ProductKeyReadersSendTheirValuesToTheDebugOutput) {
  std::string log = m_.machine.path("debug.log");
  ::setenv("TESSALY_DEBUG_LOG", log.c_str(), 1);
  std::string install = credprov::installPathValue();
  std::string db = credprov::dbPathValue();
  ::unsetenv("TESSALY_DEBUG_LOG");
  ASSERT_FALSE(install.empty());
  ASSERT_FALSE(db.empty());
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{"Cred: " + install, "Cred: " + db}));
}

TEST_F(CredDbTest, ProcessWideObjectFollowsTheRegistryPath) {
  EXPECT_EQ(DbHelper::instance().deviceUid(), "MOD-1");
  EXPECT_EQ(&DbHelper::instance(), &DbHelper::instance());
}

TEST_F(CredDbTest, WithoutThePathEveryAnswerIsItsDefault) {
  ASSERT_TRUE(platform::RegistryHive::localMachine().deleteValue("Software\\KOVATech\\Tessaly_RV", "kova_dpath"));
  DbHelper& db = DbHelper::instance();
  EXPECT_EQ(db.deviceUid(), "");
  EXPECT_TRUE(db.logonUserByIndex(3).sid.empty());
  EXPECT_FALSE(db.updatePasswordOfAccount("alice", "p"));
  EXPECT_EQ(testsupport::RawDb(m_.dbPath).psw(sid), "old \"quoted\"; pw");
}

// A writer holding its lock (the desktop program committing) makes a read wait, not fail: a
// finger logon would otherwise report that nobody has this finger.
TEST_F(CredDbTest, AReadWaitsForAWritersLock) {
  DbHelper db(m_.dbPath);
  testsupport::RawDb writer(m_.dbPath);
  writer.db.exec("begin exclusive");
  std::thread commit([&] {
    platform::sleepMs(500);  // how long the writer keeps its lock
    writer.db.exec("commit");
  });
  credprov::LogonUserRecord r = db.logonUserByIndex(3);
  commit.join();
  EXPECT_EQ(r.sid, sid);
  EXPECT_EQ(r.account, "alice");
}

// Change password: the new password is stored only once the logon screen reports that the
// change succeeded.
TEST_F(CredDbTest, ANewPasswordIsStoredWhenTheChangeSucceeds) {
  using namespace credprov;
  auto* tile = new CFingerprintCredential();
  ASSERT_EQ(tile->Initialize(CPUS_CHANGE_PASSWORD, ChangePasswordFieldDescriptors, ChangePasswordFieldStates, u"alice",
                             nullptr),
            S_OK);
  auto submit = [&](const char16_t* newPassword) {
    ASSERT_EQ(tile->SetStringValue(CFI_OLDPASSWORD, u"old"), S_OK);
    ASSERT_EQ(tile->SetStringValue(CFI_NEWPASSWORD, newPassword), S_OK);
    ASSERT_EQ(tile->SetStringValue(CFI_CONFIRMPASSWORD, newPassword), S_OK);
    CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE response{};
    CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION cs{};
    ASSERT_TRUE(SUCCEEDED(tile->GetSerialization(&response, &cs, nullptr, nullptr)));
    EXPECT_EQ(response, CPGSR_RETURN_CREDENTIAL_FINISHED);
    CoTaskMemFree(cs.rgbSerialization);
  };
  const std::string before = "old \"quoted\"; pw";
  submit(u"refused-pw");
  EXPECT_EQ(testsupport::RawDb(m_.dbPath).psw(sid), before) << "stored before the change was accepted";
  EXPECT_EQ(tile->ReportResult(platform::STATUS_LOGON_FAILURE, platform::STATUS_SUCCESS, nullptr, nullptr), S_OK);
  EXPECT_EQ(testsupport::RawDb(m_.dbPath).psw(sid), before) << "a refused change stored its password";
  submit(u"accepted-pw");
  EXPECT_EQ(tile->ReportResult(platform::STATUS_SUCCESS, platform::STATUS_SUCCESS, nullptr, nullptr), S_OK);
  EXPECT_EQ(testsupport::RawDb(m_.dbPath).psw(sid), "accepted-pw");
  // A result without a request before it stores nothing.
  ASSERT_TRUE(testsupport::RawDb(m_.dbPath).db.exec("update ComputerUser set psw='kept'") >= 0);
  EXPECT_EQ(tile->ReportResult(platform::STATUS_SUCCESS, platform::STATUS_SUCCESS, nullptr, nullptr), S_OK);
  EXPECT_EQ(testsupport::RawDb(m_.dbPath).psw(sid), "kept");
  tile->Release();
}

TEST_F(CredDbTest, AnotherKeyOpensNothing) {
  ASSERT_TRUE(platform::RegistryHive::localMachine().writeString("Software\\KOVATech\\Tessaly_RV", "dbKey", "wrong"));
  DbHelper db(m_.dbPath);
  EXPECT_EQ(db.deviceUid(), "");
  EXPECT_TRUE(db.logonUserByIndex(3).sid.empty());
}

TEST(CredDbNames, HandAndFingerNames) {
  testsupport::TempMachine machine;
  ASSERT_TRUE(platform::setMachineValue("ansiCodePage", "65001"));
  EXPECT_EQ(credprov::handDisplayName("0"), "左手");
  EXPECT_EQ(credprov::handDisplayName("1"), "右手");
  EXPECT_EQ(credprov::handDisplayName("2"), "");
  EXPECT_EQ(credprov::fingerDisplayName("0"), "拇指");
  EXPECT_EQ(credprov::fingerDisplayName("4"), "尾指");
  EXPECT_EQ(credprov::fingerDisplayName("5"), "");
}

}  // namespace
