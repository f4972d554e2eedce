// The platform parts of the fingerprint logon: named shared memory, synthesized input and the
// banner surface, on a machine folder of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/banner.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/machinelog.h"
#include "platform/sharedmemory.h"
#include "tests/support/machine_fixture.h"

using namespace platform;

namespace {

TEST(SharedSectionTest, NewSectionIsZeroFilledAndSharedBetweenHandles) {
  testsupport::TempMachine machine;
  EXPECT_EQ(SharedSection::open("Global\\TEST_SHARE"), nullptr) << "no section yet";
  bool existed = true;
  auto a = SharedSection::create("Global\\TEST_SHARE", 64, &existed);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(a->size(), 64u);
  struct stat st {};
  ASSERT_EQ(::stat(a->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "only its own account may read or write it";
  auto* view = static_cast<uint8_t*>(a->map());
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(view[i], 0) << i;
  std::memcpy(view, "1\0002\0\0\0", 6);
  EXPECT_TRUE(a->flush(view, 5));
  EXPECT_TRUE(a->unmap(view));

  auto b = SharedSection::create("Global\\TEST_SHARE", 64, &existed);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(existed);
  auto c = SharedSection::open("Global\\TEST_SHARE");
  ASSERT_NE(c, nullptr);
  auto* seen = static_cast<uint8_t*>(c->map());
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(std::memcmp(seen, "1\0002\0\0\0", 6), 0);
  c->unmap(seen);

  // Once the last handle is closed the section is gone, and the next one starts from zeros.
  a.reset();
  b.reset();
  c.reset();
  EXPECT_EQ(SharedSection::open("Global\\TEST_SHARE"), nullptr);
  auto d = SharedSection::create("Global\\TEST_SHARE", 64, &existed);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(existed);
  auto* fresh = static_cast<uint8_t*>(d->map());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh[0], 0);
  d->unmap(fresh);
}

class Collected {
 public:
  void add(const std::string& line) {
    std::lock_guard<std::mutex> g(lock_);
    lines_.push_back(line);
    cv_.notify_all();
  }
  bool waitFor(size_t n, int ms) {
    std::unique_lock<std::mutex> g(lock_);
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return lines_.size() >= n; });
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> g(lock_);
    return lines_;
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

TEST(InputTest, KeysAndClicksAreRecordedAndReachTheSessionsScreens) {
  testsupport::TempMachine machine;
  Collected here, elsewhere;
  auto receiver = InputReceiver::open([&](const std::string& l) { here.add(l); });
  ASSERT_NE(receiver, nullptr);
  ::setenv("TESSALY_SESSION", "7", 1);
  auto other = InputReceiver::open([&](const std::string& l) { elsewhere.add(l); });
  ::unsetenv("TESSALY_SESSION");
  ASSERT_NE(other, nullptr);

  const uint64_t before = tickCount64();
  keybd_event(VK_ESCAPE, 0, 0, 0);
  keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
  mouse_event(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE, 10, 10, 0, 0);
  mouse_event(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN, 65535, 65535, 0, 0);
  mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(-5), 7, 0, 0);

  std::string pid = "pid=" + std::to_string(::getpid());
  std::vector<std::string> expected = {
      "key " + pid + " vk=0x1B scan=0 flags=0x0000 up=0",
      "key " + pid + " vk=0x1B scan=0 flags=0x0002 up=1",
      "mouse " + pid + " flags=0x8001 dx=10 dy=10 x=0 y=0 data=0",              // the top-left corner
      "mouse " + pid + " flags=0x8002 dx=65535 dy=65535 x=1919 y=1079 data=0",  // the bottom-right pixel
      "mouse " + pid + " flags=0x0001 dx=-5 dy=7 x=-5 y=7 data=0",              // a relative move
  };
  const uint64_t after = tickCount64();
  // The log's lines are the sent lines, each with the time it was sent, in order.
  std::vector<std::string> logged = readMachineLog("input");
  ASSERT_EQ(logged.size(), expected.size()) << ::testing::PrintToString(logged);
  uint64_t last = before;
  for (size_t i = 0; i < logged.size(); ++i) {
    const size_t at = logged[i].rfind(" t=");
    ASSERT_NE(at, std::string::npos) << logged[i];
    EXPECT_EQ(logged[i].substr(0, at), expected[i]);
    const uint64_t t = std::stoull(logged[i].substr(at + 3));
    EXPECT_GE(t, last) << logged[i];
    EXPECT_LE(t, after) << logged[i];
    last = t;
  }
  ASSERT_TRUE(here.waitFor(expected.size(), 2000));
  EXPECT_EQ(here.lines(), expected);
  EXPECT_TRUE(elsewhere.lines().empty()) << "input stays in its session";
}

TEST(BannerSurfaceTest, TopmostPlaceIsHeldUntilAnotherWindowTakesIt) {
  testsupport::TempMachine machine;
  BannerSurface s("TestClass", WS_EX_LAYERED | WS_EX_TOPMOST, WS_POPUP);
  EXPECT_EQ(s.exStyle(), WS_EX_LAYERED | WS_EX_TOPMOST);
  setTopmostHolder("another program's window");
  EXPECT_EQ(s.exStyle(), WS_EX_LAYERED);
  s.setPos(0, 108, 1920, 60, true);
  EXPECT_EQ(s.exStyle() & WS_EX_TOPMOST, WS_EX_TOPMOST);
  std::vector<std::string> log = readMachineLog("banner");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(" class=TestClass x=0 y=108 w=1920 h=60 topmost=1 "), std::string::npos) << log[0];
}

TEST(BannerSurfaceTest, TextIsMeasuredAndRecordedWithItsFont) {
  testsupport::TempMachine machine;
  BannerSurface s("TestClass", WS_EX_LAYERED, WS_POPUP);
  s.setPos(0, 50, 800, 60, false);
  s.setLayeredAttributes(0x00F2FFFB, 220, LWA_COLORKEY | LWA_ALPHA);
  FontSpec f;
  f.height = 42;
  f.charset = CHINESEBIG5_CHARSET;
  f.face = u"微软雅黑";
  struct Case {
    std::u16string text;
    int width;
  } cases[] = {{u"", 0}, {u"Ab", 42}, {u"你好", 84}, {u"你好, al", 84 + 4 * 21}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.measure(c.text, f).cx, c.width);
    EXPECT_EQ(s.measure(c.text, f).cy, 42);
  }
  s.drawText(u"你好 x", 7, 9, f, 0x0000AAFF, true);
  std::vector<std::string> log = readMachineLog("banner");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "paint pid=" + std::to_string(::getpid()) + " window=" + std::to_string(s.id()) +
                        " x=0 y=50 w=800 h=60 textx=7 texty=9 textw=126 texth=42 color=0x0000AAFF "
                        "bkmode=transparent key=0x00F2FFFB alpha=220 height=42 weight=400 charset=136 out=0 "
                        "clip=0 quality=0 family=0x00 face=微软雅黑 text=你好 x");
}

}  // namespace
