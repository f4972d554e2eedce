// The fingerprint service against a simulated module on USB and the installed database.
#include "app/services/fingerprintservice.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/services/dbrows.h"
#include "app/services/enrollbo.h"
#include "tests/service/service_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/support/wait.h"

namespace {

using servicetest::Recorder;
using Pairs = std::vector<std::pair<int, int>>;

// The callbacks are plain functions; what they need is reached through these.
Recorder g_login, g_app, g_enroll, g_wait;
FingerPrintService* g_service = nullptr;
DbHelper* g_db = nullptr;
std::string g_enrollSid;
int g_enrollHand = 0, g_enrollFinger = 0;
std::atomic<int> g_saves{0};
std::atomic<bool> g_rewriteOn5{false};
std::atomic<int> g_hides{0};

void loginCallback(int a, int b) { g_login.add(a, b); }
void appCallback(int a, int b) { g_app.add(a, b); }
void waitCallback(int type) { g_wait.add(type, 0); }

// As the enrolment dialog does: save on the first (0, -1), then stop the enrolment.
void enrollCallback(int code, int value) {
  g_enroll.add(code, value);
  if (code == 0 && value == -1) {
    EnrollBO bo(g_db);
    if (bo.saveEnrolledTemplate(g_service->curEnrollingId(), g_enrollSid, g_enrollHand, g_enrollFinger)) ++g_saves;
    g_service->stopEnroll();
  }
}

// As the new-device dialog does for code 5: rewrite the templates and give the module back.
void deviceDialogCallback(int type) {
  g_wait.add(type, 0);
  if (type == 5 && g_rewriteOn5.load()) {
    g_service->rewriteTemplatesToModule();
    g_service->resumeForDialog();
  }
}

using testsupport::readPage;

using testsupport::moduleCount;

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_.startModule());
    service_ = std::make_unique<FingerPrintService>(m_.db.get());
    g_service = service_.get();
    g_db = m_.db.get();
    service_->setDeviceDialogCallback(deviceDialogCallback);
    service_->setHideAllDialogsHook([] { ++g_hides; });
    for (Recorder* r : {&g_login, &g_app, &g_enroll, &g_wait}) r->clear();
  }
  void TearDown() override {
    if (service_) service_->shutdown();
    g_service = nullptr;
  }

  // Enrols a finger on a page straight through the SDK and stores its template for the user.
  // An empty sid stores no row.
  std::string enrol(const std::string& finger, const std::string& sid, int slot, int hand, int fingerNo) {
    std::string tmpl;
    EXPECT_TRUE(testsupport::enrolFinger(sim_, *m_.db, finger, sid, slot, hand, fingerNo, &tmpl));
    return tmpl;
  }

  // Waits until no thread of the service holds the module.
  bool waitForModuleFree(int timeoutMs = 10000) {
    return testsupport::eventually([&] { return !service_->deviceMutex().heldInProcess(); }, timeoutMs);
  }

  // An enrolment of alice's finger (hand, fingerNo) on page, with finger placed, saved by the
  // callback as the enrolment dialog saves it.
  void startEnrolling(int page, int hand, int fingerNo, const std::string& finger) {
    g_enrollSid = m_.aliceSid;
    g_enrollHand = hand;
    g_enrollFinger = fingerNo;
    g_saves = 0;
    service_->setCurEnrollingId(page);
    ASSERT_TRUE(sim_.ok("place " + finger));
    service_->startEnroll(enrollCallback);
  }

  testsupport::InstalledMachine m_{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
  testsupport::Modsim& sim_ = m_.sim();
  std::unique_ptr<FingerPrintService> service_;
};

TEST_F(ServiceTest, EnrolmentStoresTheTemplateOnItsPageAndInTheDatabase) {
  const int page = FingerPrintService::templateIdOf(m_.aliceSlot, 1, 2);
  startEnrolling(page, 1, 2, "alice-right-index");
  ASSERT_GE(g_enroll.waitFor(0, -1, 15000), 0);
  ASSERT_TRUE(waitForModuleFree());
  sim_.ok("lift");

  Pairs expected = {{0xFFF1, -1}, {0xFFF4, -1}, {0xFFF2, -1}, {0xFFF4, -1}, {0xFFF3, -1}, {0xFFF4, -1}, {0, -1}};
  EXPECT_EQ(g_enroll.pairs(), expected) << "the worker's own (0, -1) must not follow the saved one";
  EXPECT_EQ(g_saves.load(), 1);
  EXPECT_EQ(service_->serviceMode(), kModeIdle);

  Finger stored = m_.db->templateOf(m_.aliceSid, 1, 2);
  EXPECT_EQ(stored.fpTemp.size(), 512u);
  EXPECT_EQ(readPage(page), stored.fpTemp);
  EXPECT_EQ(moduleCount(), 1);
  EXPECT_EQ(m_.db->fingerprintCount(), 1);
}

TEST_F(ServiceTest, AFingerAlreadyEnrolledReportsItsPageAndNothingIsStored) {
  enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  const int other = FingerPrintService::templateIdOf(m_.aliceSlot, 0, 3);
  g_enrollSid = m_.aliceSid;
  g_enrollHand = 0;
  g_enrollFinger = 3;
  service_->setCurEnrollingId(other);
  ASSERT_TRUE(sim_.ok("place alice-thumb"));
  service_->startEnroll(enrollCallback);
  const int ownPage = FingerPrintService::templateIdOf(m_.aliceSlot, 0, 1);
  ASSERT_GE(g_enroll.waitFor(KOVA_EVENT_DUPLICATE, ownPage, 15000), 0);
  // It starts over from the first press, as long as the same finger lies on the sensor.
  ASSERT_GE(g_enroll.waitFor(0xFFF1, -1, 5000, 7), 0);
  service_->stop();
  ASSERT_TRUE(waitForModuleFree());
  sim_.ok("lift");
  EXPECT_EQ(g_enroll.waitFor(0, -1, 10), -1);
  EXPECT_EQ(m_.db->templateOf(m_.aliceSid, 0, 3).handNo, -1);
  EXPECT_EQ(readPage(other), std::string());
  EXPECT_EQ(moduleCount(), 1);
}

TEST_F(ServiceTest, ACancelledReEnrolmentPutsTheEarlierTemplateBack) {
  std::string before = enrol("alice-middle", m_.aliceSid, m_.aliceSlot, 1, 3);
  const int page = FingerPrintService::templateIdOf(m_.aliceSlot, 1, 3);
  service_->setCurEnrollingId(page);
  service_->startEnroll(enrollCallback);
  ASSERT_GE(g_enroll.waitFor(0xFFF1, -1), 0);  // waiting for the first press, page cleared
  service_->stop();
  ASSERT_TRUE(waitForModuleFree());
  EXPECT_EQ(readPage(page), before) << "the module lost a template the database still holds";
  EXPECT_EQ(moduleCount(), m_.db->fingerprintCount());
  EXPECT_EQ(m_.db->templateOf(m_.aliceSid, 1, 3).fpTemp, before);
}

TEST_F(ServiceTest, LoginAcceptsOnlyTheCurrentUsersVerifiedFinger) {
  enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  enrol("bob-thumb", m_.bobSid, m_.bobSlot, 0, 1);
  service_->startLoginIdentify(loginCallback);
  ASSERT_GE(g_login.waitFor(-3, 0), 0);
  ASSERT_TRUE(sim_.ok("place bob-thumb"));
  ASSERT_GE(g_login.waitFor(-2, 0), 0);
  ASSERT_TRUE(sim_.ok("lift"));
  // Another attempt follows after the failed one.
  ASSERT_GE(g_login.waitFor(-3, 0, 5000, 3), 0);
  ASSERT_TRUE(sim_.ok("place alice-thumb"));
  ASSERT_GE(g_login.waitFor(0, 1), 0);
  ASSERT_TRUE(waitForModuleFree()) << "the login worker ends after a success";
  sim_.ok("lift");
  Pairs expected = {{-3, 0}, {-1, 0}, {-2, 0}, {-3, 0}, {-1, 0}, {0, 1}};
  EXPECT_EQ(g_login.pairs(), expected);
}

TEST_F(ServiceTest, LoginRefusesAFingerThatDoesNotMatchTheDatabaseTemplate) {
  // The module's page of alice's thumb holds her thumb, but the database holds another finger
  // for it: the identification must fail verification.
  std::string other = enrol("stranger", "", m_.bobSlot, 1, 5);
  KOVA_DeleteTemplate(FingerPrintService::templateIdOf(m_.bobSlot, 1, 5));
  enrol("alice-thumb", "", m_.aliceSlot, 0, 1);
  ASSERT_TRUE(m_.db->insertFingerprint(m_.aliceSid, other.data(), static_cast<int>(other.size()), 0, 1));
  service_->startLoginIdentify(loginCallback);
  ASSERT_GE(g_login.waitFor(-3, 0), 0);
  ASSERT_TRUE(sim_.ok("place alice-thumb"));
  ASSERT_GE(g_login.waitFor(-2, 0), 0);
  sim_.ok("lift");
  EXPECT_EQ(g_login.waitFor(0, 1, 300), -1);
  Pairs calls = g_login.pairs();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(Pairs(calls.begin(), calls.begin() + 3), (Pairs{{-3, 0}, {-1, 0}, {-2, 0}}));
}

TEST_F(ServiceTest, ApplicationIdentificationKeepsGoingAndIgnoresOtherUsers) {
  enrol("alice-ring", m_.aliceSid, m_.aliceSlot, 1, 4);
  enrol("bob-thumb", m_.bobSid, m_.bobSlot, 0, 1);
  service_->startStartAppIdentify(appCallback);
  ASSERT_TRUE(sim_.ok("place alice-ring"));
  int first = g_app.waitFor(1, 4);
  ASSERT_GE(first, 0);
  sim_.ok("lift");
  ASSERT_GE(g_app.waitFor(-3, 0, 5000, first + 1), 0);
  ASSERT_TRUE(sim_.ok("place alice-ring"));
  int second = g_app.waitFor(1, 4, 10000, first + 1);
  ASSERT_GE(second, 0) << "the worker stopped after its first success";
  sim_.ok("lift");
  size_t before = g_app.calls().size();
  ASSERT_TRUE(sim_.ok("place bob-thumb"));
  ASSERT_GE(g_app.waitFor(-1, 0, 10000, before), 0);
  platform::sleepMs(300);
  sim_.ok("lift");
  for (const auto& call : g_app.pairs()) {
    EXPECT_NE(call, std::make_pair(-2, 0)) << "another user's finger is no failure here";
    EXPECT_NE(call, std::make_pair(0, 1)) << "bob's thumb reported as alice's";
  }
  EXPECT_EQ(service_->serviceMode(), kModeAppIdentify);
  service_->stop();
  EXPECT_TRUE(waitForModuleFree());
}

TEST_F(ServiceTest, StopEndsAWorkerWaitingForAFingerWithoutAReport) {
  service_->startLoginIdentify(loginCallback);
  ASSERT_GE(g_login.waitFor(-3, 0), 0);
  service_->stop();
  ASSERT_TRUE(waitForModuleFree(5000));
  platform::sleepMs(200);
  EXPECT_EQ(g_login.pairs(), (Pairs{{-3, 0}}));
}

TEST_F(ServiceTest, StopRightAfterAStartIsNeverLost) {
  // A cancel that comes before the SDK's first capture would be lost: the worker must still end.
  for (int i = 0; i < 5; ++i) {
    service_->startStartAppIdentify(appCallback);
    platform::sleepMs(i * 40);
    service_->stop();
    ASSERT_TRUE(waitForModuleFree(5000)) << "round " << i;
  }
}

TEST_F(ServiceTest, ASupersededWorkerNeverTakesTheNextFinger) {
  enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  service_->startStartAppIdentify(appCallback);
  ASSERT_GE(g_app.waitFor(-3, 0), 0);
  service_->startLoginIdentify(loginCallback);  // no stop in between
  ASSERT_GE(g_login.waitFor(-3, 0), 0) << "the login worker never got the module";
  size_t appCalls = g_app.calls().size();
  ASSERT_TRUE(sim_.ok("place alice-thumb"));
  ASSERT_GE(g_login.waitFor(0, 1), 0);
  sim_.ok("lift");
  EXPECT_EQ(g_app.calls().size(), appCalls) << "the application worker kept running";
}

TEST_F(ServiceTest, WaitingForAModuleReportsThreeThenFourEveryTwoSecondsThenOne) {
  ASSERT_TRUE(sim_.ok("unplug"));
  service_->startWaitDevice(waitCallback);
  ASSERT_TRUE(g_wait.waitCount(3, 8000));
  std::vector<servicetest::Call> calls = g_wait.calls();
  EXPECT_EQ(calls[0].a, 3);
  EXPECT_EQ(calls[1].a, 4);
  EXPECT_EQ(calls[2].a, 4);
  EXPECT_GE(calls[1].at - calls[0].at, 1800);
  EXPECT_GE(calls[2].at - calls[1].at, 1800);
  EXPECT_TRUE(service_->waitingForModule());
  ASSERT_TRUE(sim_.ok("plug"));
  ASSERT_GE(g_wait.waitFor(1, 0, 5000), 0);
  ASSERT_TRUE(waitForModuleFree());
  EXPECT_FALSE(service_->waitingForModule());
  EXPECT_EQ(service_->cachedDeviceUid(), "MOD-A");
  int threes = 0;
  for (const auto& c : g_wait.pairs()) threes += c.first == 3;
  EXPECT_EQ(threes, 1) << "3 only for the first poll";
}

TEST_F(ServiceTest, AnotherModuleIsReportedAsNew) {
  ASSERT_TRUE(sim_.ok("uid MOD-B"));
  service_->startWaitDevice(waitCallback);
  ASSERT_GE(g_wait.waitFor(2, 0), 0);
  ASSERT_TRUE(waitForModuleFree());
  EXPECT_EQ(g_wait.pairs(), (Pairs{{2, 0}}));

  // The module check of a worker emits the new-device signal and pauses the worker.
  std::atomic<int> shown{0};
  QString frame;
  QObject::connect(
      service_.get(), &FingerPrintService::s_showDeviceDetectDlg, service_.get(),
      [&](QPoint, QString name) {
        frame = name;
        ++shown;
      },
      Qt::DirectConnection);
  g_hides = 0;
  service_->startStartAppIdentify(appCallback);
  for (int i = 0; i < 500 && shown.load() == 0; ++i) platform::sleepMs(10);
  ASSERT_EQ(shown.load(), 1);
  EXPECT_EQ(frame, "frameNewDev");
  EXPECT_EQ(g_hides.load(), 1);
  ASSERT_TRUE(waitForModuleFree());
  EXPECT_EQ(service_->serviceMode(), kModeIdle) << "paused for the dialog";

  // Taking the module into use records its identifier and writes the stored templates.
  ASSERT_TRUE(service_->syncTemplatesToModule());
  EXPECT_EQ(m_.db->deviceUid(), "MOD-B");
  service_->resumeForDialog();
  ASSERT_GE(g_app.waitFor(-3, 0), 0) << "the application worker comes back";
}

TEST_F(ServiceTest, ATemplateCountDifferentFromTheDatabaseGivesFiveAndTheRewriteRepairsIt) {
  std::string alice = enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  std::string bob = enrol("bob-little", m_.bobSid, m_.bobSlot, 1, 5);
  const int bobPage = FingerPrintService::templateIdOf(m_.bobSlot, 1, 5);
  ASSERT_EQ(KOVA_DeleteTemplate(bobPage), 0);

  service_->startWaitDevice(waitCallback);
  ASSERT_GE(g_wait.waitFor(5, 0), 0);
  ASSERT_TRUE(waitForModuleFree());

  // The module check of a worker hands code 5 to the device dialog, which rewrites the module
  // and resumes the worker.
  g_wait.clear();
  g_rewriteOn5 = true;
  g_hides = 0;
  service_->startStartAppIdentify(appCallback);
  ASSERT_GE(g_wait.waitFor(5, 0), 0);
  ASSERT_GE(g_app.waitFor(-3, 0, 15000), 0) << "the worker was not resumed after the rewrite";
  EXPECT_EQ(g_hides.load(), 1);
  service_->stop();
  ASSERT_TRUE(waitForModuleFree());
  g_rewriteOn5 = false;
  EXPECT_EQ(moduleCount(), 2);
  EXPECT_EQ(readPage(bobPage), bob);
  EXPECT_EQ(readPage(FingerPrintService::templateIdOf(m_.aliceSlot, 0, 1)), alice);
  EXPECT_EQ(service_->enrollCount(), 2);
}

TEST_F(ServiceTest, DeleteTemplateTakesTheModuleAndGivesItBackToTheSameWorker) {
  enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  enrol("alice-index", m_.aliceSid, m_.aliceSlot, 0, 2);
  service_->startStartAppIdentify(appCallback);
  ASSERT_GE(g_app.waitFor(-3, 0), 0);
  // As the control centre does: the database row first, then the module's page.
  ASSERT_TRUE(m_.db->deleteFingerprint(m_.aliceSid, 0, 1));
  ASSERT_TRUE(service_->deleteTemplate(FingerPrintService::templateIdOf(m_.aliceSlot, 0, 1)));
  EXPECT_EQ(service_->enrollCount(), 1);
  EXPECT_EQ(service_->serviceMode(), kModeAppIdentify);
  size_t before = g_app.calls().size();
  ASSERT_TRUE(sim_.ok("place alice-index"));
  ASSERT_GE(g_app.waitFor(0, 2, 10000, before), 0) << "the same worker kind with its callback";
  sim_.ok("lift");
  EXPECT_TRUE(g_wait.calls().empty()) << "module and database agree after the delete";
  service_->stop();
  ASSERT_TRUE(waitForModuleFree());
  EXPECT_EQ(readPage(FingerPrintService::templateIdOf(m_.aliceSlot, 0, 1)), std::string());
}

TEST_F(ServiceTest, PauseAndResumeBookkeeping) {
  ASSERT_TRUE(sim_.ok("unplug"));
  service_->startWaitDevice(waitCallback);
  ASSERT_GE(g_wait.waitFor(3, 0), 0);
  service_->pause();
  EXPECT_EQ(service_->serviceMode(), kModeIdle);
  ASSERT_TRUE(waitForModuleFree(5000));
  g_wait.clear();
  service_->resume();
  EXPECT_EQ(service_->serviceMode(), kModeWaitDevice);
  ASSERT_GE(g_wait.waitFor(3, 0), 0) << "the wait-device worker starts again";
  // pause during the wait did not touch the dialog's saved mode: a dialog resume starts nothing.
  service_->resumeForDialog();
  EXPECT_EQ(service_->serviceMode(), kModeWaitDevice);
  // A second resume without a pause starts nothing.
  service_->resume();
  platform::sleepMs(100);
  EXPECT_EQ(g_wait.pairs().front(), std::make_pair(3, 0));
  EXPECT_EQ(g_wait.waitFor(3, 0, 500, 1), -1);
}

TEST_F(ServiceTest, ADialogResumeDoesNotStartAWaitForAModuleAgain) {
  ASSERT_TRUE(sim_.ok("unplug"));
  service_->startWaitDevice(waitCallback);
  ASSERT_GE(g_wait.waitFor(3, 0), 0);
  service_->pauseForDialog();
  EXPECT_EQ(service_->serviceMode(), kModeIdle);
  ASSERT_TRUE(waitForModuleFree(5000));
  g_wait.clear();
  service_->resumeForDialog();
  EXPECT_EQ(service_->serviceMode(), kModeIdle) << "the dialog's wait is not given back";
  EXPECT_EQ(g_wait.waitFor(3, 0, 500), -1);
}

TEST_F(ServiceTest, AFailedIdentifierReadIsCheckedAgainByGetDeviceUid) {
  ASSERT_TRUE(sim_.ok("fail 25 1 1"));  // the next notepad read fails
  EXPECT_FALSE(service_->readModuleInfo());
  EXPECT_EQ(service_->cachedDeviceUid(), "FAILED");
  EXPECT_EQ(service_->getDeviceUid(), "MOD-A");
  EXPECT_EQ(service_->enrollCount(), 0);
}

TEST_F(ServiceTest, TakingOverAModuleWhoseIdentifierCannotBeReadChangesNothing) {
  enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  ASSERT_TRUE(sim_.ok("uid MOD-B"));
  ASSERT_TRUE(sim_.ok("fail 25 1 2"));
  EXPECT_FALSE(service_->readModuleInfo());
  EXPECT_FALSE(service_->syncTemplatesToModule()) << "a module of unknown identity was taken over";
  EXPECT_EQ(m_.db->deviceUid(), "MOD-A");
  EXPECT_EQ(moduleCount(), 1) << "the module was cleared";
  // Once the identifier reads, the take-over records it and rewrites the module.
  ASSERT_TRUE(service_->syncTemplatesToModule());
  EXPECT_EQ(m_.db->deviceUid(), "MOD-B");
  EXPECT_EQ(moduleCount(), 1);
}

std::string moduleUid(testsupport::Modsim& sim) {
  std::string answer = sim.control("uid");
  return answer.rfind("ok ", 0) == 0 ? answer.substr(3) : std::string();
}

// Polls the simulator's occupied pages until there are count of them.
bool waitForModuleCount(testsupport::Modsim& sim, int count, int timeoutMs = 10000) {
  const std::string want = "ok " + std::to_string(count);
  return testsupport::eventually(
      [&] {
        const std::string answer = sim.control("list");
        return answer == want || answer.rfind(want + " ", 0) == 0;
      },
      timeoutMs);
}

TEST_F(ServiceTest, ATakeOverCutShortRecordsNothingAndIsAskedForAgain) {
  std::string alice = enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  std::string bob = enrol("bob-little", m_.bobSid, m_.bobSlot, 1, 5);
  ASSERT_TRUE(sim_.ok("uid MOD-B"));
  ASSERT_TRUE(service_->readModuleInfo());
  // The module is pulled once the take-over has cleared it.
  std::atomic<int> result{-1};
  std::thread takeOver([&] { result = service_->syncTemplatesToModule() ? 1 : 0; });
  ASSERT_TRUE(waitForModuleCount(sim_, 0));
  ASSERT_TRUE(sim_.ok("unplug"));
  takeOver.join();
  EXPECT_EQ(result.load(), 0) << "a take-over that wrote nothing reported success";
  EXPECT_EQ(m_.db->deviceUid(), "MOD-A") << "the empty module was recorded as the machine's";
  ASSERT_TRUE(sim_.ok("plug"));
  ASSERT_EQ(KOVA_Initialize("", 0), 0);

  // One write refused by the module: a failure too.
  ASSERT_TRUE(sim_.ok("fail 6 1 1"));
  EXPECT_FALSE(service_->syncTemplatesToModule());
  EXPECT_EQ(m_.db->deviceUid(), "MOD-A");

  // Whole, it records the module and every template is on its page.
  ASSERT_TRUE(service_->syncTemplatesToModule());
  EXPECT_EQ(m_.db->deviceUid(), "MOD-B");
  EXPECT_EQ(moduleCount(), 2);
  EXPECT_EQ(readPage(FingerPrintService::templateIdOf(m_.aliceSlot, 0, 1)), alice);
  EXPECT_EQ(readPage(FingerPrintService::templateIdOf(m_.bobSlot, 1, 5)), bob);
}

TEST_F(ServiceTest, ATakeOverWhoseIdentifierCannotBeRecordedFails) {
  enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  ASSERT_TRUE(sim_.ok("uid MOD-B"));
  ASSERT_TRUE(service_->readModuleInfo());
  testsupport::RawDb(m_.db->path()).refuseInserts("Devices");
  EXPECT_FALSE(service_->syncTemplatesToModule()) << "the identifier was not recorded";
  EXPECT_EQ(m_.db->deviceUid(), "MOD-A");
}

TEST_F(ServiceTest, AModuleWithoutIdentifierGetsOneOfOursWhenTakenOver) {
  std::string alice = enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  ASSERT_EQ(KOVA_WriteModuleUID("", 0), 0);
  ASSERT_TRUE(service_->readModuleInfo());
  EXPECT_EQ(service_->cachedDeviceUid(), "");
  ASSERT_TRUE(service_->syncTemplatesToModule());
  std::string uid = m_.db->deviceUid();
  EXPECT_EQ(uid.size(), 20u) << uid;
  EXPECT_EQ(uid.rfind("TSLY", 0), 0u) << uid;
  EXPECT_EQ(moduleUid(sim_), uid) << "the module keeps the identifier it was given";
  EXPECT_EQ(service_->cachedDeviceUid(), uid);
  EXPECT_EQ(readPage(FingerPrintService::templateIdOf(m_.aliceSlot, 0, 1)), alice);
  // From now on the module check knows it.
  service_->startWaitDevice(waitCallback);
  ASSERT_GE(g_wait.waitFor(1, 0), 0) << ::testing::PrintToString(g_wait.pairs());
}

// A take-over counts only when the module's count can be read and is the number of rows written;
// an identifier of ours counts only when it writes and reads back. Otherwise nothing is recorded
// and the next take-over succeeds.
struct TakeOverFault {
  const char* what;
  bool blankModule;   // the module has no identifier, so the take-over gives it one
  const char* fault;  // a firmware control line
  bool cleared;       // the fault comes after the module was cleared
};
void PrintTo(const TakeOverFault& c, std::ostream* os) { *os << c.what; }

class TakeOverFaultTest : public ServiceTest, public ::testing::WithParamInterface<TakeOverFault> {};

TEST_P(TakeOverFaultTest, RecordsNothingAndTheNextTakeOverSucceeds) {
  const TakeOverFault c = GetParam();
  std::string alice = enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  std::string bob = enrol("bob-little", m_.bobSid, m_.bobSlot, 1, 5);
  if (c.blankModule)
    ASSERT_EQ(KOVA_WriteModuleUID("", 0), 0);
  else
    ASSERT_TRUE(sim_.ok("uid MOD-B"));
  ASSERT_TRUE(service_->readModuleInfo());
  ASSERT_TRUE(sim_.ok(c.fault));
  EXPECT_FALSE(service_->syncTemplatesToModule()) << c.what;
  EXPECT_EQ(m_.db->deviceUid(), "MOD-A") << c.what;
  if (!c.cleared) EXPECT_EQ(moduleCount(), 2) << c.what << ": the module was touched";

  ASSERT_TRUE(service_->syncTemplatesToModule()) << c.what;
  const std::string uid = m_.db->deviceUid();
  if (c.blankModule)
    EXPECT_EQ(uid.rfind("TSLY", 0), 0u) << uid;
  else
    EXPECT_EQ(uid, "MOD-B");
  EXPECT_EQ(moduleUid(sim_), uid);
  EXPECT_EQ(moduleCount(), 2);
  EXPECT_EQ(readPage(FingerPrintService::templateIdOf(m_.aliceSlot, 0, 1)), alice);
  EXPECT_EQ(readPage(FingerPrintService::templateIdOf(m_.bobSlot, 1, 5)), bob);
}

INSTANTIATE_TEST_SUITE_P(Faults, TakeOverFaultTest,
                         ::testing::Values(TakeOverFault{"CountUnreadable", false, "fail 29 1 1", true},
                                           TakeOverFault{"CountTooHigh", false, "count 3 1", true},
                                           TakeOverFault{"CountTooLow", false, "count 1 1", true},
                                           TakeOverFault{"IdentifierNotWritten", true, "fail 24 1 1", false},
                                           TakeOverFault{"IdentifierNotKept", true, "ignore 24 1", false}),
                         [](const ::testing::TestParamInfo<TakeOverFault>& info) {
                           return std::string(info.param.what);
                         });

// A module without an identifier on a machine whose database records none is not the machine's
// module: an enrolment touches none of its pages and the module is offered as a new one.
TEST_F(ServiceTest, ABlankModuleOnAMachineWithoutAModuleIsOfferedAsNewAndNothingIsEnrolledIntoIt) {
  testsupport::RawDb(m_.db->path()).db.exec("delete from Devices");
  ASSERT_EQ(KOVA_WriteModuleUID("", 0), 0);
  std::atomic<int> shown{0};
  QObject::connect(
      service_.get(), &FingerPrintService::s_showDeviceDetectDlg, service_.get(),
      [&](QPoint, QString name) {
        if (name == "frameNewDev") ++shown;
      },
      Qt::DirectConnection);
  const int page = FingerPrintService::templateIdOf(m_.aliceSlot, 1, 2);
  startEnrolling(page, 1, 2, "alice-right-index");
  EXPECT_TRUE(testsupport::eventually([&] { return shown.load() == 1; }, 10000)) << "no new-device dialog";
  ASSERT_TRUE(waitForModuleFree());
  sim_.ok("lift");
  EXPECT_TRUE(g_enroll.calls().empty()) << ::testing::PrintToString(g_enroll.pairs());
  EXPECT_EQ(g_saves.load(), 0);
  EXPECT_EQ(moduleCount(), 0);
  EXPECT_EQ(m_.db->fingerprintCount(), 0);

  // The module check tells the dialog it is another module, not the known one.
  service_->startWaitDevice(waitCallback);
  ASSERT_GE(g_wait.waitFor(2, 0), 0) << ::testing::PrintToString(g_wait.pairs());
  EXPECT_EQ(g_wait.waitFor(1, 0, 0), -1) << ::testing::PrintToString(g_wait.pairs());
}

TEST_F(ServiceTest, AReEnrolmentWhoseSaveFailsPutsTheStoredTemplateBack) {
  std::string before = enrol("alice-middle", m_.aliceSid, m_.aliceSlot, 1, 3);
  const int page = FingerPrintService::templateIdOf(m_.aliceSlot, 1, 3);
  testsupport::RawDb(m_.db->path()).refuseInserts("UserFingerprint");
  g_enrollSid = m_.aliceSid;
  g_enrollHand = 1;
  g_enrollFinger = 3;
  g_saves = 0;
  service_->setCurEnrollingId(page);
  ASSERT_TRUE(sim_.ok("place alice-ring"));
  service_->startEnroll(enrollCallback);
  ASSERT_GE(g_enroll.waitFor(0, -1, 15000), 0);
  ASSERT_TRUE(waitForModuleFree());
  sim_.ok("lift");
  EXPECT_EQ(g_saves.load(), 0);
  EXPECT_EQ(m_.db->templateOf(m_.aliceSid, 1, 3).fpTemp, before);
  EXPECT_EQ(readPage(page), before) << "the module kept a finger the database does not have";
  EXPECT_EQ(moduleCount(), 1);
}

TEST_F(ServiceTest, AnEnrolmentWhileAnotherModuleIsFlaggedTouchesNoPageOfIt) {
  enrol("alice-right-index", m_.aliceSid, m_.aliceSlot, 1, 2);
  const int page = FingerPrintService::templateIdOf(m_.aliceSlot, 1, 2);
  // Another module, whose page holds a finger of its own.
  ASSERT_EQ(KOVA_DeleteTemplate(page), 0);
  std::string foreign = enrol("stranger", "", m_.aliceSlot, 1, 2);
  ASSERT_TRUE(sim_.ok("uid MOD-B"));
  std::atomic<int> shown{0};
  QObject::connect(
      service_.get(), &FingerPrintService::s_showDeviceDetectDlg, service_.get(), [&](QPoint, QString) { ++shown; },
      Qt::DirectConnection);
  for (int round = 0; round < 2; ++round) {  // the second as after "否"
    service_->setCurEnrollingId(page);
    service_->startEnroll(enrollCallback);
    for (int i = 0; i < 500 && shown.load() == round; ++i) platform::sleepMs(10);
    ASSERT_EQ(shown.load(), round + 1);
    ASSERT_TRUE(waitForModuleFree());
    EXPECT_EQ(readPage(page), foreign) << "round " << round;
    EXPECT_EQ(moduleCount(), 1);
  }
  EXPECT_TRUE(g_enroll.calls().empty());
}

TEST_F(ServiceTest, APulledModuleReplacedByOneWhoseFirstReadFailsGivesTheLoginWorkerBack) {
  enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  service_->startLoginIdentify(loginCallback);
  ASSERT_GE(g_login.waitFor(-3, 0), 0);
  ASSERT_TRUE(sim_.ok("unplug"));
  ASSERT_GE(g_wait.waitFor(3, 0), 0) << "the module check did not start waiting for a module";
  // Another module comes, and its identifier does not read the first time.
  ASSERT_TRUE(sim_.ok("uid MOD-B"));
  ASSERT_TRUE(sim_.ok("fail 25 1 1"));
  ASSERT_TRUE(sim_.ok("plug"));
  ASSERT_GE(g_wait.waitFor(2, 0), 0) << ::testing::PrintToString(g_wait.pairs());
  ASSERT_TRUE(waitForModuleFree());
  // The user takes it into use, as the new-device dialog does.
  ASSERT_TRUE(service_->syncTemplatesToModule());
  size_t before = g_login.calls().size();
  service_->resumeForDialog();
  EXPECT_EQ(service_->serviceMode(), kModeLoginIdentify);
  ASSERT_GE(g_login.waitFor(-3, 0, 10000, before), 0) << "the login worker is not back";
  ASSERT_TRUE(sim_.ok("place alice-thumb"));
  ASSERT_GE(g_login.waitFor(0, 1, 10000, before), 0);
  sim_.ok("lift");
}

TEST_F(ServiceTest, ATemplateRowWithoutItsUserIsNeitherCountedNorWritten) {
  enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  {
    testsupport::RawDb raw(m_.db->path());
    SQLite::Statement q(
        raw.db,
        "insert into UserFingerprint(sid, fpTemp, handNo, fingerNo) values ('S-1-5-21-9-9-9-1099', x'5453', 0, 2)");
    q.exec();
  }
  service_->startWaitDevice(waitCallback);
  ASSERT_GE(g_wait.waitFor(1, 0), 0) << ::testing::PrintToString(g_wait.pairs());
  EXPECT_EQ(g_wait.pairs(), (Pairs{{1, 0}}));
  EXPECT_TRUE(service_->rewriteTemplatesToModule());
  EXPECT_EQ(moduleCount(), 1);
}

// Another process (the credential provider) holding the device mutex.
struct MutexHolder {
  testsupport::TempDir dir;
  testsupport::ChildProcess child;
  explicit MutexHolder(bool releasable) {
    std::vector<std::string> args = {kDeviceMutexName, dir.path("ready")};
    if (releasable) args.push_back(dir.path("release"));
    child.start(testsupport::toolPath("service_mutex_holder"), args);
  }
  bool ready() { return servicetest::waitForFile(dir.path("ready")); }
  void letGo() { std::ofstream(dir.path("release")) << "go\n"; }
};

TEST_F(ServiceTest, AnotherProcessHoldingTheDeviceMutexKeepsTheServiceOffTheModule) {
  enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  MutexHolder holder(true);
  ASSERT_TRUE(holder.ready());
  service_->startStartAppIdentify(appCallback);
  ASSERT_TRUE(sim_.ok("place alice-thumb"));
  platform::sleepMs(600);
  EXPECT_TRUE(g_app.calls().empty()) << "the worker used the module while another process held it";
  holder.letGo();
  ASSERT_GE(g_app.waitFor(0, 1), 0);
  sim_.ok("lift");
  EXPECT_EQ(holder.child.wait(5000), 0);
}

TEST_F(ServiceTest, AProcessKilledWhileHoldingTheDeviceMutexDoesNotBlockTheService) {
  MutexHolder holder(false);
  ASSERT_TRUE(holder.ready());
  service_->startLoginIdentify(loginCallback);
  platform::sleepMs(300);
  EXPECT_TRUE(g_login.calls().empty());
  holder.child.kill();
  ASSERT_GE(g_login.waitFor(-3, 0), 0);
}

TEST_F(ServiceTest, ShutdownJoinsTheWorkers) {
  service_->startStartAppIdentify(appCallback);
  ASSERT_GE(g_app.waitFor(-3, 0), 0);
  service_->shutdown();
  EXPECT_FALSE(service_->deviceMutex().heldInProcess());
  size_t calls = g_app.calls().size();
  service_->startLoginIdentify(loginCallback);  // refused after shutdown
  platform::sleepMs(200);
  EXPECT_EQ(g_app.calls().size(), calls);
  EXPECT_TRUE(g_login.calls().empty());
}

}  // namespace
