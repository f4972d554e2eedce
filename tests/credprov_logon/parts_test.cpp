// The banner window, the sensor owner block with its cancel watch, and the worker's page and
// text helpers, called inside the test's process on a machine of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "credprov/fingerlogonworker.h"
#include "credprov/sensoraccess.h"
#include "credprov/tipbanner.h"
#include "platform/banner.h"
#include "platform/clock.h"
#include "platform/machinelog.h"
#include "platform/sharedmemory.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/wait.h"

using namespace credprov;

namespace {

std::vector<std::string> paintedTexts() {
  std::vector<std::string> out;
  for (const std::string& l : platform::readMachineLog("banner")) {
    size_t at = l.find(" text=");
    if (l.rfind("paint ", 0) == 0 && at != std::string::npos) out.push_back(l.substr(at + 6));
  }
  return out;
}

std::string debugText(const testsupport::TempMachine& m) {
  std::ifstream in(m.path("debug.log"));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TipBannerTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TESSALY_DEBUG_LOG", machine_.path("debug.log").c_str(), 1); }
  void TearDown() override { ::unsetenv("TESSALY_DEBUG_LOG"); }
  testsupport::TempMachine machine_;
};

TEST_F(TipBannerTest, TextBeforeTheWindowExistsIsNeitherShownNorKept) {
  FingerTipWindow::setText(u"too early");
  EXPECT_EQ(FingerTipWindow::currentText(), u"");
  EXPECT_FALSE(FingerTipWindow::threadsRunning());
  FingerTipWindow banner(nullptr, 0);
  ASSERT_TRUE(FingerTipWindow::waitForWindow(2000));
  EXPECT_EQ(FingerTipWindow::currentText(), u"");
  EXPECT_TRUE(paintedTexts().empty());
}

TEST_F(TipBannerTest, TextsArePaintedInOrderAndTheWindowOutlivesItsHolder) {
  {
    FingerTipWindow banner(nullptr, 0);
    ASSERT_TRUE(FingerTipWindow::waitForWindow(2000));
    FingerTipWindow::setText(u"请刷指纹验证登录...");
    FingerTipWindow::setText(u"Hello, alice");
  }
  // The holder is gone; the window and its threads stay.
  EXPECT_TRUE(FingerTipWindow::threadsRunning());
  FingerTipWindow::setText(u"");
  EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"请刷指纹验证登录...", "Hello, alice", ""}));
  EXPECT_EQ(FingerTipWindow::currentText(), u"");
  // Its place: full width, a tenth of the screen down, 60 high, topmost.
  std::vector<std::string> log = platform::readMachineLog("banner");
  bool placed = false;
  for (const std::string& l : log)
    placed = placed || l.find("class=KOVA_CredentialFingerTip x=0 y=108 w=1920 h=60 topmost=1") != std::string::npos;
  EXPECT_TRUE(placed) << ::testing::PrintToString(log);
  // 请刷指纹验证登录 are 8 characters of the font's height, "..." 3 of half of it.
  EXPECT_NE(log[log.size() - 3].find(" textx=760 texty=9 textw=399 texth=42 "), std::string::npos)
      << log[log.size() - 3];
}

size_t occurrences(const std::string& text, const std::string& part) {
  return static_cast<size_t>(testsupport::countOf(text, part));
}

// Another window taking the topmost place loses it again within about 2 s, and the current text
// is repainted while the banner is on top; an empty text is not.
TEST_F(TipBannerTest, KeepsItselfOnTopAndRepaintsTheCurrentText) {
  const char* const kOnTop = "Cred: tips is top most, setted topped";
  const char* const kNotOnTop = "Cred: tips is not top most";
  FingerTipWindow banner(nullptr, 0);
  ASSERT_TRUE(FingerTipWindow::waitForWindow(2000));
  std::string mine = platform::topmostHolder();
  ASSERT_NE(mine.find("KOVA_CredentialFingerTip"), std::string::npos);
  FingerTipWindow::setText(u"Looking up");
  platform::setTopmostHolder("some other window");
  // The round that finds it below another window puts it back and says so.
  EXPECT_TRUE(testsupport::eventually([&] { return debugText(machine_).find(kNotOnTop) != std::string::npos; }, 5000));
  EXPECT_EQ(platform::topmostHolder(), mine);
  // A later round finds it on top and paints the text again.
  const size_t onTop = occurrences(debugText(machine_), kOnTop);
  EXPECT_TRUE(testsupport::eventually([&] { return occurrences(debugText(machine_), kOnTop) > onTop; }, 5000));
  std::vector<std::string> texts = paintedTexts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 1], "Looking up");
  EXPECT_EQ(texts[texts.size() - 2], "Looking up");
  // After an empty text, a whole round on top paints nothing. (A round already under way when
  // the text changed may still paint the old one: the count starts after the next round.)
  FingerTipWindow::setText(u"");
  size_t rounds = occurrences(debugText(machine_), kOnTop);
  ASSERT_TRUE(testsupport::eventually([&] { return occurrences(debugText(machine_), kOnTop) > rounds; }, 5000));
  const size_t painted = paintedTexts().size();
  rounds = occurrences(debugText(machine_), kOnTop);
  ASSERT_TRUE(testsupport::eventually([&] { return occurrences(debugText(machine_), kOnTop) > rounds; }, 5000));
  EXPECT_EQ(paintedTexts().size(), painted) << "an empty text is not repainted";
}

// ---- owner block and cancel watch ----

std::vector<uint8_t> blockBytes() {
  auto s = platform::SharedSection::open(SensorOwnerBlock::kName);
  std::vector<uint8_t> out;
  if (!s) return out;
  auto* v = static_cast<uint8_t*>(s->map());
  out.assign(v, v + s->size());
  s->unmap(v);
  return out;
}

void writeOwner(const std::string& digits) {
  auto s = platform::SharedSection::create(SensorOwnerBlock::kName, SensorOwnerBlock::kSize);
  ASSERT_NE(s, nullptr);
  auto* v = static_cast<uint8_t*>(s->map());
  std::memset(v, 0, s->size());
  for (size_t i = 0; i < digits.size(); ++i) v[2 * i] = static_cast<uint8_t>(digits[i]);
  s->unmap(v);
}

TEST(SensorOwnerBlockTest, ClaimWritesTheProcessIdAndAnotherClaimSupersedesIt) {
  testsupport::TempMachine machine;
  SensorOwnerBlock& block = SensorOwnerBlock::instance();
  std::string pid = std::to_string(::getpid());
  EXPECT_EQ(block.ownId(), std::u16string(pid.begin(), pid.end()));
  ASSERT_TRUE(block.claim());
  EXPECT_FALSE(block.isSuperseded());
  std::vector<uint8_t> bytes = blockBytes();
  ASSERT_EQ(bytes.size(), 64u);
  for (size_t i = 0; i < pid.size(); ++i) {
    EXPECT_EQ(bytes[2 * i], pid[i]);
    EXPECT_EQ(bytes[2 * i + 1], 0);
  }
  EXPECT_EQ(bytes[2 * pid.size()], 0);
  EXPECT_EQ(bytes[2 * pid.size() + 1], 0);

  // A longer id claimed by another process, then a shorter one: each reader compares the whole text.
  writeOwner(pid + "7");
  EXPECT_TRUE(block.isSuperseded());
  writeOwner(pid.substr(0, pid.size() - 1));
  EXPECT_TRUE(block.isSuperseded());
  ASSERT_TRUE(block.claim());
  EXPECT_FALSE(block.isSuperseded());
}

TEST(SensorOwnerBlockTest, CancelWatchCancelsOnceWhenAnotherProcessClaimsAndEnds) {
  testsupport::TempMachine machine;
  ::setenv("TESSALY_DEBUG_LOG", machine.path("debug.log").c_str(), 1);
  ASSERT_TRUE(SensorOwnerBlock::instance().claim());
  SensorAccess& access = SensorAccess::instance();
  access.startCancelWatch();
  platform::sleepMs(700);
  EXPECT_TRUE(access.cancelWatchRunning()) << "still the owner";
  writeOwner("4242");
  uint64_t claimed = platform::tickCount64();
  while (access.cancelWatchRunning() && platform::tickCount64() - claimed < 3000) platform::sleepMs(10);
  EXPECT_FALSE(access.cancelWatchRunning());
  access.stopCancelWatch();
  ::unsetenv("TESSALY_DEBUG_LOG");
  std::string debug = debugText(machine);
  size_t first = debug.find("identify cancelled");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(debug.find("identify cancelled", first + 1), std::string::npos) << "cancelled once";
}

TEST(SensorOwnerBlockTest, StoppedWatchEndsWithoutCancelling) {
  testsupport::TempMachine machine;
  ASSERT_TRUE(SensorOwnerBlock::instance().claim());
  SensorAccess& access = SensorAccess::instance();
  access.startCancelWatch();
  access.stopCancelWatch();
  EXPECT_FALSE(access.cancelWatchRunning());
}

// ---- helpers ----

TEST(LogonWorkerHelpersTest, EveryTemplatePageDecodesToItsSlotHandAndFinger) {
  for (int slot = 0; slot < 100; ++slot)
    for (int hand = 0; hand < 2; ++hand)
      for (int finger = 1; finger <= 5; ++finger) {
        int page = hand == 0 ? slot * 10 + 6 - finger : slot * 10 + 5 + finger;
        if (page == 1000) page = 0;  // the last finger of slot 99 is kept on page 0
        TemplateLocation loc = decodeTemplateId(page);
        ASSERT_EQ(loc.userIndex, slot) << page;
        ASSERT_EQ(loc.hand, hand) << page;
        ASSERT_EQ(loc.finger, finger) << page;
      }
}

TEST(LogonWorkerHelpersTest, BannerTextsAreFormattedAndCut) {
  struct Case {
    std::u16string text, value, expected;
  } cases[] = {
      {u"你好，%s", u"alice", u"你好，alice"},
      {u"Hello, %s. Switch it on.", u"bob", u"Hello, bob. Switch it on."},
      {u"no marker", u"bob", u"no marker"},
      {u"%s", std::u16string(150, u'x'), std::u16string(99, u'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(formatBannerText(c.text, c.value), c.expected);
}

}  // namespace
