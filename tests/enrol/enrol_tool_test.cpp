// tessaly-enrol adds the user's row with the password read from its standard input: a non-ASCII
// password is checked and stored as typed (UTF-8, sealed); a wrong one adds nothing; the account
// name is stored in the machine's ANSI code page, as the desktop program stores it.
#include <gtest/gtest.h>

#include <string>

#include "app/services/storedpassword.h"
#include "platform/accounts.h"
#include "platform/codepage.h"
#include "tests/credprov/credprov_fixture.h"

namespace {

TEST(EnrolTool, ANonAsciiPasswordIsCheckedAndStoredAsTyped) {
  testsupport::InstalledMachine m;
  const std::string pw = "ä-汉字-✓";
  m.addUser("alice", pw, {"Users"});
  const std::string sid = platform::accountSidString("alice");
  const std::string tool = testsupport::toolPath("tessaly-enrol");
  std::string out;
  // A wrong password: refused, no row.
  EXPECT_EQ(testsupport::runToolWithInput(tool, {"--user", "alice", "--timeout-ms", "1000"}, "ä-汉字\n", &out), 1);
  EXPECT_NE(out.find("is not alice's"), std::string::npos) << out;
  testsupport::RawDb raw(m.dbPath);
  EXPECT_EQ(raw.rawPsw(sid), "<no row>");
  // The right one: the row is added (the enrolment itself then fails for want of a module).
  testsupport::runToolWithInput(tool, {"--user", "alice", "--timeout-ms", "1000"}, pw + "\n", &out);
  EXPECT_EQ(out.find("is not alice's"), std::string::npos) << out;
  EXPECT_NE(out.find("user alice added to the database"), std::string::npos) << out;
  EXPECT_TRUE(tessaly::isSealedPassword(raw.rawPsw(sid)));
  EXPECT_EQ(raw.psw(sid), pw);
}

TEST(EnrolTool, ANonAsciiAccountNameIsStoredInTheMachinesCodePage) {
  testsupport::InstalledMachine m;
  const std::string name = "张三";  // GBK: D5 C5 C8 FD
  m.addUser(name, "pw-1", {"Users"});
  const std::string sid = platform::accountSidString(name);
  ASSERT_FALSE(sid.empty());
  std::string out;
  testsupport::runToolWithInput(testsupport::toolPath("tessaly-enrol"), {"--user", name, "--timeout-ms", "1000"},
                                "pw-1\n", &out);
  ASSERT_NE(out.find("added to the database"), std::string::npos) << out;
  testsupport::RawDb raw(m.dbPath);
  SQLite::Statement q(raw.db, "SELECT account FROM ComputerUser WHERE sid = ?");
  q.bind(1, sid);
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(q.getColumn(0).getString(), std::string("\xD5\xC5\xC8\xFD"));
  EXPECT_EQ(platform::utf16ToUtf8(platform::toWide(q.getColumn(0).getString())), name);
}

}  // namespace
