// The road of a fingerprint logon, end to end: a finger enrolled through the fingerprint
// service into the simulated module and the database, the logon host as a real process with the
// provider loaded, the finger placed on the module.
#include <gtest/gtest.h>

#include <memory>

#include "app/services/dbhelper.h"
#include "app/services/enrollbo.h"
#include "platform/clock.h"
#include "tests/credprov_logon/logon_fixture.h"
#include "tests/support/installed_machine.h"
#include "tests/support/other_account.h"
#include "touchlink/touchlink.h"

using credtest::field;
using logontest::Host;
namespace en = logontest::en;

namespace {

class LogonRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w_.start()) << w_.why();
    // Templates go into the database the way the desktop program stores an enrolled finger.
    db_ = std::make_unique<DbHelper>(w_.m.dbPath);
    ASSERT_TRUE(db_->isOpen()) << db_->openError();
    w_.store = [this](int page, const std::string& sid, int hand, int finger) {
      return EnrollBO(db_.get()).saveEnrolledTemplate(page, sid, hand, finger);
    };
    ASSERT_TRUE(w_.enrol("alice-index", 0, w_.aliceSid, 1, 2));
    ASSERT_TRUE(w_.enrol("bob-thumb", 1, w_.bobSid, 0, 1));
    ASSERT_TRUE(w_.recordModule());
    w_.releaseModule();
  }

  // Starts a host and waits until its worker asks for a finger.
  void startAsking(Host& host, const std::vector<std::string>& args) {
    ASSERT_TRUE(host.start(args));
    ASSERT_TRUE(logontest::waitForBanner(host.pid(), en::kAskForFingerprint, 10000))
        << host.all() << "\nbanner texts: " << ::testing::PrintToString(logontest::bannerTexts(host.pid()));
  }

  // The input a fingerprint logon sends up to its first notification: Escape pressed and
  // released, then the click at the top-left corner.
  static std::vector<std::string> logonInput() {
    return {"key vk=0x1B scan=0 flags=0x0000 up=0", "key vk=0x1B scan=0 flags=0x0002 up=1",
            "mouse flags=0x8001 dx=10 dy=10 x=0 y=0 data=0", "mouse flags=0x8002 dx=10 dy=10 x=0 y=0 data=0",
            "mouse flags=0x8004 dx=10 dy=10 x=0 y=0 data=0"};
  }

  void expectRoad(Host& host, const std::string& scenario, const std::string& user) {
    ASSERT_EQ(host.wait(), 0) << host.all();
    EXPECT_EQ(host.outcome(), "{\"event\":\"outcome\",\"result\":\"" + scenario + "\",\"user\":\"" + user +
                                  "\",\"by\":\"fingerprint\"}")
        << host.all();
    EXPECT_EQ(host.events("credentialsChanged").size(), 1u);
    EXPECT_EQ(field(host.events("selected").back(), "autoLogon"), "true");
    std::vector<std::string> texts = logontest::bannerTexts(host.pid());
    std::vector<std::string> expected = {en::kPrepareDevice, en::kAskForFingerprint, en::kLookingFor,
                                         en::helloUser(user)};
    ASSERT_GE(texts.size(), expected.size()) << ::testing::PrintToString(texts);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + static_cast<long>(expected.size())), expected)
        << "the worker's steps in order";
    std::vector<std::string> input = logontest::inputLines(host.pid());
    ASSERT_GE(input.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(input.begin(), input.begin() + 5), logonInput());
    // The host's own screen received them as well.
    std::vector<std::string> received = host.events("input");
    ASSERT_GE(received.size(), 1u);
    EXPECT_NE(field(received[0], "line").find("vk=0x1B"), std::string::npos);
    logontest::expectNoPassword(w_, host.all());
  }

  // The banner showed text (within timeoutMs), and the host ended with no one logged on.
  void expectNobodyLoggedOn(Host& host, const std::string& text, int timeoutMs) {
    EXPECT_TRUE(logontest::waitForBannerEver(host.pid(), text, timeoutMs))
        << ::testing::PrintToString(logontest::bannerTexts(host.pid()));
    EXPECT_EQ(host.wait(), 1) << host.all();
    EXPECT_TRUE(host.events("credentialsChanged").empty());
    EXPECT_EQ(field(host.outcome(), "result"), "failed");
    EXPECT_EQ(field(host.outcome(), "by"), "<none>");
    EXPECT_TRUE(logontest::inputLines(host.pid()).empty());
  }

  logontest::World w_;
  std::unique_ptr<DbHelper> db_;
};

TEST_F(LogonRoadTest, FingerLogsItsUserOn) {
  Host host(w_, "host");
  startAsking(host, {"--scenario", "logon", "--wait-ms", "15000", "--no-password"});
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  expectRoad(host, "logon", "alice");
  // The banner's geometry and font: full width at a tenth of the screen's height, 60 high, the
  // text centred in orange over the keyed-out background.
  std::string paint;
  for (const std::string& l : logontest::bannerLines(host.pid()))
    if (l.find(" text=" + en::helloUser("alice")) != std::string::npos) paint = l;
  ASSERT_FALSE(paint.empty());
  for (const char* part : {" x=0 y=108 w=1920 h=60 ", " texty=9 ", " texth=42 ", " color=0x0000AAFF ",
                           " bkmode=transparent ", " key=0x00F2FFFB alpha=220 ", " height=42 weight=400 charset=136 ",
                           " out=5 clip=15 quality=5 family=0x30 face=微软雅黑 "})
    EXPECT_NE(paint.find(part), std::string::npos) << part << " in " << paint;
  // "Hello, alice": 12 characters of half the font's height.
  EXPECT_NE(paint.find(" textx=834 texty=9 textw=252 "), std::string::npos) << paint;
}

TEST_F(LogonRoadTest, FingerUnlocksTheSession) {
  Host host(w_, "host");
  startAsking(host, {"--scenario", "unlock", "--wait-ms", "15000", "--no-password"});
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  expectRoad(host, "unlock", "alice");
}

TEST_F(LogonRoadTest, AnotherUsersFingerLogsThatUserOn) {
  Host host(w_, "host");
  startAsking(host, {"--scenario", "logon", "--wait-ms", "15000", "--no-password"});
  ASSERT_TRUE(w_.sim.ok("place bob-thumb"));
  expectRoad(host, "logon", "bob");
}

TEST_F(LogonRoadTest, UnknownFingerLogsNobodyOn) {
  Host host(w_, "host");
  startAsking(host, {"--scenario", "logon", "--wait-ms", "6000", "--no-password"});
  ASSERT_TRUE(w_.sim.ok("place stranger-ring"));
  expectNobodyLoggedOn(host, en::kRetryOrAnother, 3000);
}

// The module's pages are writable by every account that reaches it: a finger written onto alice's
// page, which the module's search then finds, must still match the template the database holds
// for that page.
TEST_F(LogonRoadTest, FingerOnAlicesPageButNotInTheDatabaseLogsNobodyOn) {
  ASSERT_EQ(KOVA_Initialize("", 0), 0);
  ASSERT_TRUE(w_.sim.ok("place mallory-index"));
  int enrolled = KOVA_Enroll(logontest::templatePage(0, 1, 2), nullptr);
  w_.sim.ok("lift");
  KOVA_Uninitialize();
  ASSERT_EQ(enrolled, 0);

  Host host(w_, "host");
  startAsking(host, {"--scenario", "logon", "--wait-ms", "6000", "--no-password"});
  ASSERT_TRUE(w_.sim.ok("place mallory-index"));
  expectNobodyLoggedOn(host, en::kNoUser, 5000);
  for (const std::string& text : logontest::bannerTexts(host.pid()))
    EXPECT_EQ(text.find(en::helloUser("alice")), std::string::npos) << text;
  logontest::expectNoPassword(w_, host.all());
}

TEST_F(LogonRoadTest, FingerprintLogonOffShowsItsTextAndLogsNobodyOn) {
  w_.setFpLoginOn(w_.aliceSid, false);
  Host host(w_, "host");
  startAsking(host, {"--scenario", "logon", "--wait-ms", "5000", "--no-password"});
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  EXPECT_TRUE(logontest::waitForBanner(host.pid(), en::logonComputerUnset("alice"), 3000))
      << ::testing::PrintToString(logontest::bannerTexts(host.pid()));
  EXPECT_EQ(host.wait(), 1) << host.all();
  EXPECT_TRUE(host.events("credentialsChanged").empty());
  EXPECT_EQ(field(host.outcome(), "result"), "failed");
  EXPECT_TRUE(logontest::inputLines(host.pid()).empty());
  logontest::expectNoPassword(w_, host.all());
}

// The banner greets with the name the machine's accounts give the row's SID, never the row's own
// text, which another local account can write: a row whose account names someone else is not
// used for logon; one that names the same account in other letters logs it on under its own name.
TEST_F(LogonRoadTest, TheRowsAccountTextNeitherGreetsNorLogsOn) {
  if (!testsupport::canRunAsNobody()) GTEST_SKIP() << "needs root to write the row as nobody";
  testsupport::letEveryoneReach(w_.m.machine.dir());
  struct Case {
    const char* account;  // written into alice's row by nobody
    bool logsOn;
  } cases[] = {{"Administrator", false}, {"Welcome, dear user", false}, {"ALICE", true}};
  for (const Case& c : cases) {
    const std::string db = w_.m.dbPath, sid = w_.aliceSid, text = c.account;
    ASSERT_EQ(testsupport::runAsNobody([&] {
                testsupport::RawDb raw(db);
                SQLite::Statement q(raw.db, "update ComputerUser set account=:1 where sid=:2");
                q.bind(1, text);
                q.bind(2, sid);
                return q.exec() == 1 ? 0 : 1;
              }),
              0)
        << c.account;
    Host host(w_, std::string("host-") + (c.logsOn ? "on" : "off"));
    startAsking(host, {"--scenario", "logon", "--wait-ms", c.logsOn ? "15000" : "5000", "--no-password"});
    ASSERT_TRUE(w_.sim.ok("place alice-index"));
    if (c.logsOn) {
      expectRoad(host, "logon", "alice");
      continue;
    }
    EXPECT_TRUE(logontest::waitForBannerEver(host.pid(), en::kNoUser, 3000))
        << c.account << ": " << ::testing::PrintToString(logontest::bannerTexts(host.pid()));
    EXPECT_EQ(host.wait(), 1) << host.all();
    EXPECT_TRUE(host.events("credentialsChanged").empty()) << c.account;
    EXPECT_EQ(field(host.outcome(), "result"), "failed") << c.account;
    for (const std::string& t : logontest::bannerTexts(host.pid()))
      EXPECT_EQ(t.find(c.account), std::string::npos) << "the row's text shown: " << t;
    EXPECT_TRUE(logontest::inputLines(host.pid()).empty()) << c.account;
  }
}

}  // namespace
