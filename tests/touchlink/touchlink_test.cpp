// The fingerprint SDK against a simulated module, over USB and over UDisk.
#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "touchlink/touchlink.h"

namespace {

using testsupport::Modsim;
using testsupport::ModsimLinks;
using testsupport::TempMachine;
using Bytes = std::vector<unsigned char>;
using Event = std::pair<int, int>;

enum class Via { Usb, UDisk };
void PrintTo(Via via, std::ostream* os) { *os << (via == Via::Usb ? "USB" : "UDisk"); }

std::string viaName(const testing::TestParamInfo<Via>& info) { return info.param == Via::Usb ? "Usb" : "UDisk"; }

ModsimLinks linksFor(Via via) { return via == Via::Usb ? ModsimLinks().usb() : ModsimLinks().udisk(); }

// What the enrolment callback saw. The callback is a plain function, so it reaches the test
// through these globals (each test runs in its own process).
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;
  std::vector<uint64_t> times;
  // Runs on the enrolling thread before the event is recorded.
  std::function<void(int code, int value)> hook;

  void add(int code, int value) {
    if (hook) hook(code, value);
    std::lock_guard<std::mutex> lock(mutex);
    events.emplace_back(code, value);
    times.push_back(platform::tickCount64());
    changed.notify_all();
  }
  bool waitFor(int code, unsigned ms) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (const Event& e : events)
        if (e.first == code) return true;
      return false;
    });
  }
  std::vector<Event> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
};
Recorder* g_recorder = nullptr;
void recordEvent(int code, int value) { g_recorder->add(code, value); }

const Event kPress1{0xFFF1, -1}, kPress2{0xFFF2, -1}, kPress3{0xFFF3, -1}, kCaptured{0xFFF4, -1}, kStored{0, -1};

class SdkTest : public testing::TestWithParam<Via> {
 protected:
  void SetUp() override {
    g_recorder = &recorder_;
    ASSERT_TRUE(sim_.start()) << sim_.error();
    ASSERT_EQ(KOVA_Initialize("", 0), KOVA_OK);
  }
  void TearDown() override {
    KOVA_Uninitialize();
    g_recorder = nullptr;
  }

  void place(const std::string& finger) { ASSERT_EQ(sim_.control("place " + finger), "ok"); }
  void lift() { ASSERT_EQ(sim_.control("lift"), "ok"); }

  // The template of one press of finger, taken by the module.
  Bytes pressTemplate(const std::string& finger) {
    place(finger);
    Bytes t(900, 0);
    unsigned char* p = t.data();
    int length = static_cast<int>(t.size());
    EXPECT_EQ(KOVA_GetTemplateOfFinger(&p, &length), KOVA_OK);
    lift();
    t.resize(static_cast<size_t>(std::max(length, 0)));
    return t;
  }

  int readTemplate(int page, Bytes* out, int capacity = 900) {
    out->assign(static_cast<size_t>(capacity), 0);
    unsigned char* p = out->data();
    int length = capacity;
    int r = KOVA_ReadTemplate(page, &p, &length);
    if (r == KOVA_OK) out->resize(static_cast<size_t>(length));
    return r;
  }

  int enrollCount() {
    int n = -1;
    EXPECT_EQ(KOVA_GetEnrollCount(&n), KOVA_OK);
    return n;
  }

  TempMachine machine_;
  Modsim sim_{machine_, linksFor(GetParam())};
  Recorder recorder_;
};

TEST_P(SdkTest, EnrolmentReportsThreePressesAndStoresTheTemplate) {
  place("alice-index");
  KOVA_Cancel();  // an earlier cancel does not reach a new enrolment
  testing::internal::CaptureStdout();
  EXPECT_EQ(KOVA_Enroll(15, recordEvent), KOVA_OK);
  const std::string out = testing::internal::GetCapturedStdout();
  lift();
  EXPECT_EQ(recorder_.seen(),
            (std::vector<Event>{kPress1, kCaptured, kPress2, kCaptured, kPress3, kCaptured, kStored}));
  EXPECT_NE(out.find("SPXHighSpeedSearch is not OK\n"), std::string::npos) << out;
  Bytes stored;
  ASSERT_EQ(readTemplate(15, &stored), KOVA_OK);
  EXPECT_EQ(stored.size(), static_cast<size_t>(KOVA_TEMPLATE_BYTES));
  EXPECT_EQ(enrollCount(), 1);

  place("alice-index");
  int page = -1;
  EXPECT_EQ(KOVA_Identify(&page), KOVA_OK);
  EXPECT_EQ(page, 15);
}

TEST_P(SdkTest, EnrolmentOfAKnownFingerReportsItsPageAndStoresNothing) {
  ASSERT_EQ(KOVA_WriteTemplate(7, pressTemplate("bob-thumb").data(), KOVA_TEMPLATE_BYTES), KOVA_OK);
  place("bob-thumb");
  testing::internal::CaptureStdout();
  EXPECT_EQ(KOVA_ChangeTemplate(12, recordEvent), KOVA_FAILED);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(recorder_.seen(), (std::vector<Event>{kPress1, kCaptured, kPress2, kCaptured, kPress3, kCaptured,
                                                  Event{KOVA_EVENT_DUPLICATE, 7}}));
  EXPECT_NE(out.find("SPXHighSpeedSearch is OK\n"), std::string::npos) << out;
  Bytes stored;
  EXPECT_EQ(readTemplate(12, &stored), KOVA_FAILED);
  EXPECT_EQ(enrollCount(), 1);
}

TEST_P(SdkTest, FailedSecondExtractionAsksForTheSecondPressAgain) {
  bool armed = false;
  recorder_.hook = [&](int code, int) {
    if (code == 0xFFF2 && !armed) {
      armed = true;
      EXPECT_EQ(sim_.control("fail 0x02 6 1"), "ok");
    }
  };
  place("carol-ring");
  EXPECT_EQ(KOVA_Enroll(30, recordEvent), KOVA_OK);
  const std::vector<Event> events = recorder_.seen();
  EXPECT_EQ(events, (std::vector<Event>{kPress1, kCaptured, kPress2, kCaptured, kPress2, kCaptured, kPress3, kCaptured,
                                        kStored}));
  ASSERT_EQ(recorder_.times.size(), events.size());
  // The repeated press is asked for only after the capture pause and the extraction pause.
  EXPECT_GE(recorder_.times[4] - recorder_.times[3], 1300u);
  EXPECT_EQ(enrollCount(), 1);
}

TEST_P(SdkTest, CancelDuringTheWaitForAPressReturns65) {
  auto result = std::async(std::launch::async, [] { return KOVA_Enroll(3, recordEvent); });
  ASSERT_TRUE(recorder_.waitFor(0xFFF1, 5000));
  platform::sleepMs(100);
  EXPECT_EQ(KOVA_Cancel(), KOVA_OK);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(result.get(), KOVA_CANCELLED);
  EXPECT_EQ(recorder_.seen(), (std::vector<Event>{kPress1}));
}

TEST_P(SdkTest, CancelDuringTheWaitOfAnIdentificationReturns65) {
  std::atomic<bool> done{false};
  auto result = std::async(std::launch::async, [&] {
    int page = -1;
    int r = KOVA_Identify(&page);
    done = true;
    return r;
  });
  // A cancel that comes before the first capture has returned is dropped by design: repeat it.
  uint64_t end = platform::tickCount64() + 5000;
  while (!done && platform::tickCount64() < end) {
    platform::sleepMs(50);
    KOVA_Cancel();
  }
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(result.get(), KOVA_CANCELLED);
}

TEST_P(SdkTest, CancelFromInsideTheCallbackEndsTheEnrolment) {
  recorder_.hook = [](int code, int) {
    if (code == 0xFFF4) KOVA_Cancel();
  };
  place("dave-little");
  EXPECT_EQ(KOVA_Enroll(40, recordEvent), KOVA_CANCELLED);
  EXPECT_EQ(recorder_.seen(), (std::vector<Event>{kPress1, kCaptured}));
  EXPECT_EQ(enrollCount(), 0);
}

TEST_P(SdkTest, CallbackReadsTheStoredTemplateOnTheEnrollingThread) {
  int readResult = -1;
  Bytes fromCallback;
  recorder_.hook = [&](int code, int) {
    if (code != 0) return;
    readResult = readTemplate(22, &fromCallback);
    KOVA_Cancel();
  };
  place("erin-middle");
  auto result = std::async(std::launch::async, [] { return KOVA_Enroll(22, recordEvent); });
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the callback blocked";
  EXPECT_EQ(result.get(), KOVA_OK);
  EXPECT_EQ(readResult, KOVA_OK);
  EXPECT_EQ(fromCallback.size(), static_cast<size_t>(KOVA_TEMPLATE_BYTES));
  Bytes after;
  ASSERT_EQ(readTemplate(22, &after), KOVA_OK);
  EXPECT_EQ(after, fromCallback);
}

TEST_P(SdkTest, IdentifyFindsTheEnrolledPageAndGives9ForAnUnknownFinger) {
  ASSERT_EQ(KOVA_WriteTemplate(42, pressTemplate("frank-index").data(), KOVA_TEMPLATE_BYTES), KOVA_OK);
  place("frank-index");
  KOVA_Cancel();  // an earlier cancel does not reach a new identification
  int page = -1;
  EXPECT_EQ(KOVA_Identify(&page), KOVA_OK);
  EXPECT_EQ(page, 42);
  lift();

  place("grace-thumb");
  page = -1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(KOVA_Identify(&page), KOVA_NOT_FOUND);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("SPXHighSpeedSearch is not OK\n"), std::string::npos) << out;
}

TEST_P(SdkTest, IdentifyPassesAFailedStepsCodeOn) {
  struct Case {
    const char* fail;
    int result;
    const char* line;
  };
  for (const Case& c :
       {Case{"fail 0x01 3 1", 3, "SPXGetImage is not OK\n"}, Case{"fail 0x02 7 1", 7, "SPXGenChar is not OK\n"},
        Case{"fail 0x1B 1 1", 1, "SPXHighSpeedSearch is not OK\n"}}) {
    SCOPED_TRACE(c.fail);
    place("nick-thumb");
    ASSERT_EQ(sim_.control(c.fail), "ok");
    int page = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(KOVA_Identify(&page), c.result);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(page, -1);
  }
}

TEST_P(SdkTest, TemplateCaptureReportsWhichStepFailed) {
  struct Case {
    const char* fail;
    int result;
  };
  place("olga-index");
  for (const Case& c : {Case{"fail 0x01 3 1", KOVA_FAILED}, Case{"fail 0x02 6 1", KOVA_EXTRACT_FAILED}}) {
    SCOPED_TRACE(c.fail);
    ASSERT_EQ(sim_.control(c.fail), "ok");
    Bytes t(900, 0);
    unsigned char* p = t.data();
    int length = 900;
    EXPECT_EQ(KOVA_GetTemplateOfFinger(&p, &length), c.result);
  }
}

TEST_P(SdkTest, EnrolmentPassesAFailedCaptureOn) {
  // A capture that fails (other than "no finger") ends the enrolment with the module's code, on
  // the press where it happened and before that press's captured event.
  bool armed = false;
  recorder_.hook = [&](int code, int) {
    if (code == 0xFFF2 && !armed) {
      armed = true;
      EXPECT_EQ(sim_.control("fail 0x01 21 1"), "ok");
    }
  };
  place("quinn-index");
  EXPECT_EQ(KOVA_Enroll(60, recordEvent), 21);
  EXPECT_EQ(recorder_.seen(), (std::vector<Event>{kPress1, kCaptured, kPress2}));
  EXPECT_EQ(enrollCount(), 0);
}

TEST_P(SdkTest, EnrolmentPassesAFailedMergeOrStoreOn) {
  place("paul-middle");
  struct Case {
    const char* fail;
    int result;
  };
  for (const Case& c : {Case{"fail 0x05 10 1", 10}, Case{"fail 0x06 24 1", 24}}) {
    SCOPED_TRACE(c.fail);
    ASSERT_EQ(sim_.control(c.fail), "ok");
    EXPECT_EQ(KOVA_Enroll(50, nullptr), c.result);
  }
  EXPECT_EQ(enrollCount(), 0);
}

TEST_P(SdkTest, VerifyMatchesOnlyTheSameFinger) {
  ASSERT_EQ(KOVA_WriteTemplate(3, pressTemplate("heidi-ring").data(), KOVA_TEMPLATE_BYTES), KOVA_OK);
  const Bytes samePress = pressTemplate("heidi-ring");
  const Bytes otherFinger = pressTemplate("ivan-ring");
  EXPECT_EQ(KOVA_VerifyWithTemplate(3, samePress.data(), static_cast<int>(samePress.size())), KOVA_OK);
  EXPECT_EQ(KOVA_VerifyWithTemplate(3, otherFinger.data(), static_cast<int>(otherFinger.size())), KOVA_FAILED);
  // An empty page cannot be loaded.
  EXPECT_EQ(KOVA_VerifyWithTemplate(4, samePress.data(), static_cast<int>(samePress.size())), KOVA_FAILED);
  EXPECT_EQ(KOVA_VerifyWithTemplate(3, nullptr, 0), KOVA_FAILED);
}

TEST_P(SdkTest, VerifyNeedsAScoreAbove50WhateverTheModuleSays) {
  const Bytes t = pressTemplate("ivy-index");
  ASSERT_EQ(KOVA_WriteTemplate(6, t.data(), static_cast<int>(t.size())), KOVA_OK);
  struct Case {
    int securityLevel;  // the module's own threshold: 1 -> 20, 3 -> 50, 5 -> 80
    int score;
    int result;
  };
  for (const Case& c : {Case{3, 51, KOVA_OK}, Case{3, 50, KOVA_FAILED}, Case{1, 30, KOVA_FAILED},
                        Case{5, 70, KOVA_FAILED}, Case{5, 90, KOVA_OK}}) {
    SCOPED_TRACE(testing::Message() << "level " << c.securityLevel << " score " << c.score);
    ASSERT_EQ(sim_.control("register 5 " + std::to_string(c.securityLevel)), "ok");
    ASSERT_EQ(sim_.control("score " + std::to_string(c.score)), "ok");
    EXPECT_EQ(KOVA_VerifyWithTemplate(6, t.data(), static_cast<int>(t.size())), c.result);
  }
}

TEST_P(SdkTest, ShortTemplateIsPaddedNotOverread) {
  // Only the first 100 bytes are the caller's; the rest must go down as zeros.
  const Bytes full = pressTemplate("judy-thumb");
  ASSERT_EQ(full.size(), static_cast<size_t>(KOVA_TEMPLATE_BYTES));
  Bytes head(full.begin(), full.begin() + 100);
  ASSERT_EQ(KOVA_WriteTemplate(5, head.data(), static_cast<int>(head.size())), KOVA_OK);
  Bytes stored;
  ASSERT_EQ(readTemplate(5, &stored), KOVA_OK);
  ASSERT_EQ(stored.size(), static_cast<size_t>(KOVA_TEMPLATE_BYTES));
  EXPECT_TRUE(std::equal(head.begin(), head.end(), stored.begin()));
  EXPECT_EQ(std::count(stored.begin() + 100, stored.end(), 0), KOVA_TEMPLATE_BYTES - 100);
}

TEST_P(SdkTest, TemplatesRoundTripAndDelete) {
  const Bytes a = pressTemplate("karl-index");
  const Bytes b = pressTemplate("lena-index");
  ASSERT_EQ(KOVA_WriteTemplate(9, a.data(), static_cast<int>(a.size())), KOVA_OK);
  ASSERT_EQ(KOVA_WriteTemplate(999, b.data(), static_cast<int>(b.size())), KOVA_OK);
  EXPECT_EQ(enrollCount(), 2);
  Bytes readA, readB;
  ASSERT_EQ(readTemplate(9, &readA), KOVA_OK);
  ASSERT_EQ(readTemplate(999, &readB), KOVA_OK);
  EXPECT_EQ(readA, a);
  EXPECT_EQ(readB, b);

  EXPECT_EQ(KOVA_DeleteTemplate(9), KOVA_OK);
  EXPECT_EQ(readTemplate(9, &readA), KOVA_FAILED);
  EXPECT_EQ(enrollCount(), 1);
  EXPECT_EQ(KOVA_ClearAllTemplate(), KOVA_OK);
  EXPECT_EQ(readTemplate(999, &readB), KOVA_FAILED);
  EXPECT_EQ(enrollCount(), 0);
  EXPECT_EQ(KOVA_WriteTemplate(1000, a.data(), static_cast<int>(a.size())), KOVA_FAILED);
}

TEST_P(SdkTest, TemplateReadIsBoundedByTheCallersBuffer) {
  const Bytes t = pressTemplate("mia-middle");
  ASSERT_EQ(KOVA_WriteTemplate(8, t.data(), static_cast<int>(t.size())), KOVA_OK);
  struct Case {
    int capacity;
    int result;
  };
  for (const Case& c :
       {Case{0, KOVA_FAILED}, Case{100, KOVA_FAILED}, Case{511, KOVA_FAILED}, Case{512, KOVA_OK}, Case{900, KOVA_OK}}) {
    SCOPED_TRACE(c.capacity);
    Bytes storage(static_cast<size_t>(c.capacity) + 64, 0xAB);
    unsigned char* p = storage.data();
    int length = c.capacity;
    EXPECT_EQ(KOVA_ReadTemplate(8, &p, &length), c.result);
    EXPECT_EQ(length, KOVA_TEMPLATE_BYTES);
    const auto guardFrom = storage.begin() + (c.result == KOVA_OK ? KOVA_TEMPLATE_BYTES : 0);
    EXPECT_EQ(std::count(guardFrom, storage.end(), 0xAB), storage.end() - guardFrom);
    if (c.result == KOVA_OK) EXPECT_TRUE(std::equal(t.begin(), t.end(), storage.begin()));
  }
  unsigned char* none = nullptr;
  int length = 900;
  EXPECT_EQ(KOVA_ReadTemplate(8, &none, &length), KOVA_FAILED);
  EXPECT_EQ(KOVA_ReadTemplate(8, nullptr, &length), KOVA_FAILED);
}

TEST_P(SdkTest, ModuleIdentifierReadsAndWrites) {
  const std::string uid = "TSIM-0123456789-ABCDEFGHIJKLMNOP";
  ASSERT_EQ(uid.size(), 32u);
  ASSERT_EQ(sim_.control("uid " + uid), "ok");
  struct Case {
    int length;
    int copied;
  };
  for (const Case& c : {Case{20, 20}, Case{32, 32}, Case{40, 32}, Case{0, 0}}) {
    SCOPED_TRACE(c.length);
    char buffer[56];
    std::memset(buffer, '#', sizeof buffer);
    int length = c.length;
    EXPECT_EQ(KOVA_GetModuleUID(buffer, &length), KOVA_OK);
    EXPECT_EQ(length, c.copied);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(c.copied)), uid.substr(0, static_cast<size_t>(c.copied)));
    EXPECT_EQ(buffer[c.copied], '#');  // no terminating zero added
  }

  const std::string longer = "NEW-UID-that-is-longer-than-thirty-two-bytes";
  EXPECT_EQ(KOVA_WriteModuleUID(longer.data(), static_cast<int>(longer.size())), KOVA_OK);
  char buffer[56] = {0};
  int length = 40;
  ASSERT_EQ(KOVA_GetModuleUID(buffer, &length), KOVA_OK);
  EXPECT_EQ(std::string(buffer, 32), longer.substr(0, 32));

  EXPECT_EQ(KOVA_WriteModuleUID("ab", 2), KOVA_OK);
  std::memset(buffer, '#', sizeof buffer);
  length = 32;
  ASSERT_EQ(KOVA_GetModuleUID(buffer, &length), KOVA_OK);
  EXPECT_EQ(std::string(buffer, 32), std::string("ab") + std::string(30, '\0'));
}

TEST_P(SdkTest, ModulePasswordIsNeededToInitialise) {
  ASSERT_EQ(KOVA_SetPassword("abcdef", 6), KOVA_OK);
  ASSERT_EQ(KOVA_Uninitialize(), KOVA_OK);
  EXPECT_EQ(KOVA_Initialize("", 0), KOVA_FAILED);
  EXPECT_EQ(KOVA_Initialize("abce", 4), KOVA_FAILED);
  EXPECT_EQ(KOVA_Initialize("abcd", 4), KOVA_OK);  // only the first four bytes were set
  EXPECT_EQ(KOVA_Initialize("abcdXYZ", 7), KOVA_OK);
  EXPECT_EQ(KOVA_RemovePassword(), KOVA_OK);
  EXPECT_EQ(KOVA_Initialize("", 0), KOVA_OK);
}

TEST_P(SdkTest, AfterUninitializeEveryCallFails) {
  ASSERT_EQ(KOVA_Uninitialize(), KOVA_OK);
  int page = -1;
  EXPECT_EQ(KOVA_Identify(&page), KOVA_COMM_FAILED);
  Bytes t;
  EXPECT_EQ(readTemplate(1, &t), KOVA_FAILED);
  EXPECT_EQ(KOVA_Enroll(1, recordEvent), KOVA_COMM_FAILED);
  EXPECT_EQ(recorder_.seen(), (std::vector<Event>{kPress1}));
  int count = -1;
  EXPECT_EQ(KOVA_GetEnrollCount(&count), KOVA_FAILED);
  char uid[32];
  int length = 32;
  EXPECT_EQ(KOVA_GetModuleUID(uid, &length), KOVA_FAILED);
  EXPECT_EQ(KOVA_Uninitialize(), KOVA_FAILED);
}

TEST_P(SdkTest, PulledModuleIsACommunicationFailureUntilItIsBack) {
  ASSERT_EQ(sim_.control("unplug"), "ok");
  int page = -1;
  EXPECT_EQ(KOVA_Identify(&page), KOVA_COMM_FAILED);
  EXPECT_EQ(KOVA_Enroll(2, nullptr), KOVA_COMM_FAILED);
  EXPECT_EQ(KOVA_Initialize("", 0), KOVA_FAILED);
  ASSERT_EQ(sim_.control("plug"), "ok");
  EXPECT_EQ(KOVA_Initialize("", 0), KOVA_OK);
  int count = -1;
  EXPECT_EQ(KOVA_GetEnrollCount(&count), KOVA_OK);
}

size_t openDescriptors() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

TEST_P(SdkTest, InitialisingAgainClosesTheEarlierLink) {
  const size_t before = openDescriptors();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(KOVA_Initialize("", 0), KOVA_OK);
  EXPECT_EQ(openDescriptors(), before);
  int count = -1;
  EXPECT_EQ(KOVA_GetEnrollCount(&count), KOVA_OK);
}

INSTANTIATE_TEST_SUITE_P(Links, SdkTest, testing::Values(Via::Usb, Via::UDisk), viaName);

// Both links on one module: the USB attempt's password check fails, UDisk must get the password
// unchanged.
TEST(SdkInitialize, FailedFirstCheckLeavesThePasswordIntactForTheSecond) {
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().usb().udisk());
  ASSERT_TRUE(sim.start()) << sim.error();
  ASSERT_EQ(KOVA_Initialize("", 0), KOVA_OK);
  ASSERT_EQ(KOVA_SetPassword("wxyz", 4), KOVA_OK);
  ASSERT_EQ(KOVA_Uninitialize(), KOVA_OK);
  ASSERT_EQ(sim.control("fail 0x13 1 1"), "ok");
  EXPECT_EQ(KOVA_Initialize("wxyz", 4), KOVA_OK);
  int count = -1;
  EXPECT_EQ(KOVA_GetEnrollCount(&count), KOVA_OK);
  KOVA_Uninitialize();
}

TEST(SdkInitialize, NoModuleGivesFailure) {
  TempMachine machine;
  EXPECT_EQ(KOVA_Initialize("", 0), KOVA_FAILED);
  int page = -1;
  EXPECT_EQ(KOVA_Identify(&page), KOVA_COMM_FAILED);
}

}  // namespace
