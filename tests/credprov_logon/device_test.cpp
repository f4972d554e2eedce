// The module as the fingerprint logon finds it: another module, a pulled one, one without
// templates, a bad press, the device mutex held by the desktop program, and two logon screens.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/namedmutex.h"
#include "platform/sharedmemory.h"
#include "tests/credprov_logon/logon_fixture.h"

using credtest::field;
using logontest::Host;
namespace en = logontest::en;

namespace {

// The process id the sensor owner block names ("" when there is no block).
std::string ownerOfSensor() {
  auto section = platform::SharedSection::open("Global\\KOVA_VELORIN_SHARE_0");
  if (!section) return std::string();
  auto* v = static_cast<const uint8_t*>(section->map());
  std::string id;
  for (size_t i = 0; v && i + 1 < section->size() && v[i]; i += 2) id.push_back(static_cast<char>(v[i]));
  section->unmap(const_cast<uint8_t*>(v));
  return id;
}

const std::vector<std::string> kLogon = {"--scenario", "logon", "--wait-ms", "15000", "--no-password"};

class LogonDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(w_.start()) << w_.why(); }
  void enrolAlice() { ASSERT_TRUE(w_.enrol("alice-index", 0, w_.aliceSid, 1, 2)); }
  void expectLoggedOn(Host& host, const std::string& user) {
    ASSERT_EQ(host.wait(), 0) << host.all();
    EXPECT_EQ(field(host.outcome(), "result"), "logon") << host.all();
    EXPECT_EQ(field(host.outcome(), "user"), user);
    EXPECT_EQ(field(host.outcome(), "by"), "fingerprint");
  }
  logontest::World w_;
};

TEST_F(LogonDeviceTest, ModuleWithAnotherIdentifierIsNotUsed) {
  enrolAlice();
  w_.setDeviceUid("KOVA-SOME-OTHER-MODULE");
  w_.releaseModule();
  Host host(w_, "host");
  ASSERT_TRUE(host.start({"--scenario", "logon", "--wait-ms", "4000", "--no-password"}));
  EXPECT_TRUE(logontest::waitForBanner(host.pid(), en::kNewDevice, 5000))
      << ::testing::PrintToString(logontest::bannerTexts(host.pid()));
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  EXPECT_EQ(host.wait(), 1) << host.all();
  EXPECT_TRUE(host.events("credentialsChanged").empty());
  for (const std::string& t : logontest::bannerTexts(host.pid())) EXPECT_NE(t, en::kAskForFingerprint);
}

TEST_F(LogonDeviceTest, ModuleWithoutTemplatesEndsOnItsText) {
  ASSERT_TRUE(w_.recordModule());
  w_.releaseModule();
  Host host(w_, "host");
  ASSERT_TRUE(host.start({"--scenario", "logon", "--wait-ms", "5000", "--no-password"}));
  EXPECT_TRUE(logontest::waitForBanner(host.pid(), en::kDeviceNoFingerprint, 5000))
      << ::testing::PrintToString(logontest::bannerTexts(host.pid()));
  EXPECT_EQ(host.wait(), 1) << host.all();
  for (const std::string& t : logontest::bannerTexts(host.pid())) EXPECT_NE(t, en::kAskForFingerprint);
  EXPECT_NE(host.all().find("Cred: FingerLogonWorker ended with -1"), std::string::npos) << host.all();
}

// The worker that ends early lets the device mutex go: the desktop program can take it.
TEST_F(LogonDeviceTest, WorkerEndingEarlyReleasesTheDeviceMutex) {
  ASSERT_TRUE(w_.recordModule());
  w_.releaseModule();
  Host host(w_, "host");
  ASSERT_TRUE(host.start({"--scenario", "logon", "--wait-ms", "6000", "--no-password"}));
  ASSERT_TRUE(logontest::waitForBanner(host.pid(), en::kDeviceNoFingerprint, 5000)) << host.all();
  uint64_t end = platform::tickCount64() + 3000;
  while (host.all().find("Cred: FingerLogonWorker ended") == std::string::npos && platform::tickCount64() < end)
    platform::sleepMs(20);
  ASSERT_TRUE(host.running()) << "the logon screen is still up";
  platform::NamedMutex mutex("Global\\kova_velorin_metux");
  EXPECT_TRUE(platform::owns(mutex.wait(1000))) << host.all();
  mutex.release();
  host.stop();
}

// A finger on a page whose user slot has no row in the database logs nobody on.
TEST_F(LogonDeviceTest, FingerOfASlotWithoutAUserShowsNoUser) {
  enrolAlice();
  w_.store = [](int, const std::string&, int, int) { return true; };  // on the module only
  ASSERT_TRUE(w_.enrol("carol-middle", 5, "S-1-5-21-1-2-3-1099", 0, 3));
  ASSERT_TRUE(w_.recordModule());
  w_.releaseModule();
  Host host(w_, "host");
  ASSERT_TRUE(host.start({"--scenario", "logon", "--wait-ms", "6000", "--no-password"}));
  ASSERT_TRUE(logontest::waitForBanner(host.pid(), en::kAskForFingerprint, 10000)) << host.all();
  ASSERT_TRUE(w_.sim.ok("place carol-middle"));
  EXPECT_TRUE(logontest::waitForBannerEver(host.pid(), en::kNoUser, 3000))
      << ::testing::PrintToString(logontest::bannerTexts(host.pid()));
  EXPECT_EQ(host.wait(), 1) << host.all();
  EXPECT_TRUE(host.events("credentialsChanged").empty());
}

// An identifier read that fails once is read again on the next cycle.
TEST_F(LogonDeviceTest, IdentifierReadFailingOnceIsReadAgain) {
  ASSERT_TRUE(w_.readyAlice()) << w_.why();
  ASSERT_TRUE(w_.sim.ok("fail 0x19 1 1"));
  Host host(w_, "host");
  ASSERT_TRUE(host.start(kLogon));
  ASSERT_TRUE(logontest::waitForBanner(host.pid(), en::kAskForFingerprint, 10000))
      << host.all() << ::testing::PrintToString(logontest::bannerTexts(host.pid()));
  for (const std::string& t : logontest::bannerTexts(host.pid())) EXPECT_NE(t, en::kNewDevice);
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  expectLoggedOn(host, "alice");
}

TEST_F(LogonDeviceTest, PulledModuleShowsNoDeviceAndIsOpenedAgainWhenItReturns) {
  ASSERT_TRUE(w_.readyAlice()) << w_.why();
  Host host(w_, "host");
  ASSERT_TRUE(host.start(kLogon));
  ASSERT_TRUE(logontest::waitForBanner(host.pid(), en::kAskForFingerprint, 10000)) << host.all();
  ASSERT_TRUE(w_.sim.ok("unplug"));
  EXPECT_TRUE(logontest::waitForBanner(host.pid(), en::kNoDevice, 5000))
      << ::testing::PrintToString(logontest::bannerTexts(host.pid()));
  EXPECT_NE(host.all().find("Cred: ##RT_DEVICE_NOT_FOUND"), std::string::npos);
  ASSERT_TRUE(w_.sim.ok("plug"));
  ASSERT_TRUE(logontest::waitForBanner(host.pid(), en::kAskForFingerprint, 5000))
      << ::testing::PrintToString(logontest::bannerTexts(host.pid()));
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  expectLoggedOn(host, "alice");
}

// An invalid image (the module's code 21) is one bad press: the next one logs on.
TEST_F(LogonDeviceTest, BadPressDoesNotEndFingerprintLogon) {
  ASSERT_TRUE(w_.readyAlice()) << w_.why();
  Host host(w_, "host");
  ASSERT_TRUE(host.start(kLogon));
  ASSERT_TRUE(logontest::waitForBanner(host.pid(), en::kAskForFingerprint, 10000)) << host.all();
  ASSERT_TRUE(w_.sim.ok("fail 0x02 21 1"));  // feature extraction of the next press
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  expectLoggedOn(host, "alice");
  std::vector<std::string> texts = logontest::bannerTexts(host.pid());
  std::vector<std::string> tail = {en::kAskForFingerprint, en::kRetryOrAnother, en::kAskForFingerprint, en::kLookingFor,
                                   en::helloUser("alice")};
  ASSERT_GE(texts.size(), tail.size());
  auto at = std::search(texts.begin(), texts.end(), tail.begin(), tail.end());
  EXPECT_NE(at, texts.end()) << ::testing::PrintToString(texts);
}

// While the desktop program holds the device mutex the logon screen leaves the module alone.
TEST_F(LogonDeviceTest, HeldDeviceMutexKeepsTheWorkerOffTheModule) {
  ASSERT_TRUE(w_.readyAlice()) << w_.why();
  platform::NamedMutex mutex("Global\\kova_velorin_metux");
  ASSERT_TRUE(platform::owns(mutex.wait(0)));
  Host host(w_, "host");
  ASSERT_TRUE(host.start(kLogon));
  platform::sleepMs(1500);
  EXPECT_NE(host.all().find("Cred: FingerLogonWorker started"), std::string::npos) << host.all();
  EXPECT_TRUE(logontest::bannerTexts(host.pid()).empty()) << "no step before the mutex is taken";
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  platform::sleepMs(500);
  EXPECT_TRUE(host.events("credentialsChanged").empty());
  ASSERT_TRUE(w_.sim.ok("lift"));
  mutex.release();
  ASSERT_TRUE(logontest::waitForBanner(host.pid(), en::kAskForFingerprint, 10000)) << host.all();
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  expectLoggedOn(host, "alice");
}

// A program that keeps the device mutex (another account's too) keeps the logon screen off the
// module for one round of 20 s only: then the worker goes on without it.
TEST_F(LogonDeviceTest, DeviceMutexKeptForeverHoldsTheWorkerOneRoundOnly) {
  ASSERT_TRUE(w_.readyAlice()) << w_.why();
  platform::NamedMutex mutex("Global\\kova_velorin_metux");
  ASSERT_TRUE(platform::owns(mutex.wait(0)));
  Host host(w_, "host");
  ASSERT_TRUE(host.start({"--scenario", "logon", "--wait-ms", "45000", "--no-password"}));
  ASSERT_TRUE(logontest::waitForBanner(host.pid(), en::kAskForFingerprint, 35000))
      << host.all() << ::testing::PrintToString(logontest::bannerTexts(host.pid()));
  EXPECT_NE(host.all().find("Cred: the device mutex is still held by another program after 20 s; going on without it"),
            std::string::npos)
      << host.all();
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  ASSERT_EQ(host.wait(30000), 0) << host.all();
  EXPECT_EQ(field(host.outcome(), "result"), "logon") << host.all();
  EXPECT_EQ(field(host.outcome(), "user"), "alice");
  mutex.release();
}

// An older logon screen stuck opening a module the database does not know holds the device
// mutex; a newer one claims the sensor: the older one gives up its open cycle at once (the newer
// one never waits a round for the mutex), and the newer one logs on once the module is known.
TEST_F(LogonDeviceTest, OlderScreenStuckOpeningTheModuleGivesItUpToTheNewer) {
  enrolAlice();
  std::string uid = w_.sim.control("uid");
  ASSERT_EQ(uid.rfind("ok ", 0), 0u) << uid;
  w_.setDeviceUid("KOVA-SOME-OTHER-MODULE");
  w_.releaseModule();
  Host older(w_, "older");
  ASSERT_TRUE(older.start({"--scenario", "logon", "--wait-ms", "40000", "--no-password"}));
  ASSERT_TRUE(logontest::waitForBanner(older.pid(), en::kNewDevice, 10000)) << older.all();
  Host newer(w_, "newer");
  ASSERT_TRUE(newer.start({"--scenario", "logon", "--wait-ms", "30000", "--no-password"}));
  ASSERT_TRUE(logontest::waitForBanner(older.pid(), "", 10000))
      << ::testing::PrintToString(logontest::bannerTexts(older.pid()));
  ASSERT_TRUE(logontest::waitForBanner(newer.pid(), en::kNewDevice, 10000))
      << newer.all() << ::testing::PrintToString(logontest::bannerTexts(newer.pid()));
  EXPECT_NE(older.all().find("Cred: FingerLogonWorker ended with -1"), std::string::npos) << older.all();
  // The module becomes the database's: the newer screen opens it and logs the finger on.
  w_.setDeviceUid(uid.substr(3));
  ASSERT_TRUE(logontest::waitForBanner(newer.pid(), en::kAskForFingerprint, 10000))
      << ::testing::PrintToString(logontest::bannerTexts(newer.pid()));
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  expectLoggedOn(newer, "alice");
  EXPECT_EQ(newer.all().find("still held by another program"), std::string::npos) << newer.all();
  older.stop();
  EXPECT_TRUE(older.events("credentialsChanged").empty());
}

// A newer logon screen takes the module: the older one's identify is cancelled, its worker ends
// with an empty banner text and lets the mutex go, and the newer one logs the finger on.
TEST_F(LogonDeviceTest, NewerLogonScreenTakesTheModule) {
  ASSERT_TRUE(w_.readyAlice()) << w_.why();
  Host older(w_, "older");
  ASSERT_TRUE(older.start({"--scenario", "logon", "--wait-ms", "12000", "--no-password"}));
  ASSERT_TRUE(logontest::waitForBanner(older.pid(), en::kAskForFingerprint, 10000)) << older.all();
  EXPECT_EQ(ownerOfSensor(), std::to_string(older.pid()));
  Host newer(w_, "newer");
  ASSERT_TRUE(newer.start(kLogon));
  // From the newer one's claim to the older one's banner cleared.
  uint64_t end = platform::tickCount64() + 5000;
  while (ownerOfSensor() != std::to_string(newer.pid()) && platform::tickCount64() < end) platform::sleepMs(5);
  ASSERT_EQ(ownerOfSensor(), std::to_string(newer.pid()));
  uint64_t claimed = platform::tickCount64();
  ASSERT_TRUE(logontest::waitForBanner(older.pid(), "", 5000))
      << ::testing::PrintToString(logontest::bannerTexts(older.pid()));
  uint64_t cleared = platform::tickCount64() - claimed;
  ASSERT_TRUE(logontest::waitForBanner(newer.pid(), en::kAskForFingerprint, 5000)) << newer.all();
  // The watch reads the block every 600 ms; the cancelled identify and the paint come on top.
  EXPECT_LT(cleared, 1500u);
  EXPECT_NE(older.all().find("Cred: another logon screen took the sensor; identify cancelled"), std::string::npos);
  EXPECT_NE(older.all().find("Cred: FingerLogonWorker ended with 0"), std::string::npos) << older.all();
  ASSERT_TRUE(w_.sim.ok("place alice-index"));
  expectLoggedOn(newer, "alice");
  older.stop();
  EXPECT_TRUE(older.events("credentialsChanged").empty());
}

}  // namespace
