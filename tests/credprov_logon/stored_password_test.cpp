// The stored password a fingerprint logon serializes: sealed by the desktop program (UTF-8
// inside), or left in the clear by an earlier installation (UTF-8, or the ANSI code page), with
// non-ASCII passwords. The logon host checks the serialized password against the account, so a
// logon is the proof that the provider put the right characters into the tile.
#include <gtest/gtest.h>

#include <memory>

#include "app/services/dbhelper.h"
#include "app/services/enrollbo.h"
#include "app/services/storedpassword.h"
#include "platform/accounts.h"
#include "platform/codepage.h"
#include "tests/credprov_logon/logon_fixture.h"

using logontest::Host;
namespace en = logontest::en;

namespace {

enum class Stored { Sealed, PlainUtf8, PlainAnsi };

struct Case {
  const char* name;
  const char* password;  // UTF-8
  Stored stored;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StoredPasswordLogonTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // Templates go into the database the way the desktop program stores an enrolled finger.
    db_ = std::make_unique<DbHelper>(w_.m.dbPath);
    ASSERT_TRUE(db_->isOpen()) << db_->openError();
    w_.store = [this](int page, const std::string& sid, int hand, int finger) {
      return EnrollBO(db_.get()).saveEnrolledTemplate(page, sid, hand, finger);
    };
    ASSERT_TRUE(w_.startWithAlice()) << w_.why();
  }

  logontest::World w_;
  std::unique_ptr<DbHelper> db_;
};

TEST_P(StoredPasswordLogonTest, TheFingerLogsOnWithTheStoredPassword) {
  const Case& c = GetParam();
  ASSERT_TRUE(platform::setAccountPassword("alice", c.password));
  testsupport::RawDb raw(w_.m.dbPath);
  switch (c.stored) {
    case Stored::Sealed:
      // As the desktop program stores it: the password as UTF-8, handed to the database layer.
      ASSERT_TRUE(db_->updatePassword(w_.aliceSid, c.password));
      ASSERT_TRUE(tessaly::isSealedPassword(raw.rawPsw(w_.aliceSid)));
      break;
    case Stored::PlainUtf8:
    case Stored::PlainAnsi: {
      std::string column = c.password;
      if (c.stored == Stored::PlainAnsi) {
        column = platform::toMultiByte(platform::utf8ToUtf16(c.password));
        ASSERT_EQ(platform::utf16ToUtf8(platform::toWide(column)), c.password) << "the code page holds the password";
        ASSERT_FALSE(tessaly::isValidUtf8(column)) << "GBK bytes that are not UTF-8";
      }
      SQLite::Statement q(raw.db, "update ComputerUser set psw=? where sid=?");
      q.bind(1, column);
      q.bind(2, w_.aliceSid);
      ASSERT_EQ(q.exec(), 1);
      break;
    }
  }
  Host host(w_, "host");
  ASSERT_TRUE(host.start({"--scenario", "logon", "--wait-ms", "15000", "--no-password"}));
  ASSERT_TRUE(logontest::waitForBanner(host.pid(), en::kAskForFingerprint, 10000)) << host.all();
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  ASSERT_EQ(host.wait(), 0) << host.all();
  EXPECT_EQ(host.outcome(), "{\"event\":\"outcome\",\"result\":\"logon\",\"user\":\"alice\",\"by\":\"fingerprint\"}")
      << host.all();
  EXPECT_EQ(host.all().find(c.password), std::string::npos) << "the password in the host's output";
  logontest::expectNoPassword(w_, host.all());
}

INSTANTIATE_TEST_SUITE_P(Passwords, StoredPasswordLogonTest,
                         ::testing::Values(Case{"SealedLatin", "pässwort-Ä", Stored::Sealed},
                                           Case{"SealedHan", "汉字密码", Stored::Sealed},
                                           Case{"SealedCheckMark", "ok✓-pw", Stored::Sealed},
                                           Case{"EarlierInstallationUtf8", "旧汉字", Stored::PlainUtf8},
                                           Case{"EarlierInstallationAnsi", "旧汉字", Stored::PlainAnsi}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
