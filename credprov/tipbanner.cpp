#include "credprov/tipbanner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "credprov/common.h"
#include "credprov/loadtime.h"
#include "credprov/sensoraccess.h"
#include "platform/banner.h"
#include "platform/machine.h"

namespace credprov {

namespace {

constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_MOUSEACTIVATE = 0x0021;

struct Message {
  uint32_t msg = 0;
  uintptr_t wParam = 0;
  const char16_t* lParam = nullptr;
  bool* done = nullptr;  // set when a sent message has been handled
};

// The window, its queue and its two threads. Made once, never freed: the threads may still run
// while the process's static objects are destroyed.
struct Banner {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Message> queue;
  std::atomic<platform::BannerSurface*> window{nullptr};
  std::thread::id windowThread;
  std::thread loop;
  std::thread keeper;
  std::atomic<bool> quitting{false};
  std::atomic<int> running{0};
};

Banner& banner() {
  static Banner* b = new Banner;
  return *b;
}

std::once_flag g_started;

constexpr unsigned kPauseAfterMessageMs = 10;
constexpr unsigned kStopLookMs = 1;  // how often a waiting sender looks at the stop request

void screenSize(int* w, int* h) {
  platform::MachineInfo info = platform::machineInfo();
  *w = info.screenWidth;
  *h = info.screenHeight;
}

platform::FontSpec bannerFont() {
  platform::FontSpec f;
  f.height = FingerTipWindow::kFontHeight;
  f.weight = platform::FW_NORMAL;
  f.charset = platform::CHINESEBIG5_CHARSET;
  f.outPrecision = 5;
  f.clipPrecision = 15;
  f.quality = platform::CLEARTYPE_QUALITY;
  f.pitchAndFamily = platform::FF_MODERN;
  f.face = u"微软雅黑";
  return f;
}

void postMessage(uint32_t msg, uintptr_t wParam = 0, const char16_t* lParam = nullptr) {
  Banner& b = banner();
  std::lock_guard<std::mutex> guard(b.lock);
  b.queue.push_back({msg, wParam, lParam, nullptr});
  b.changed.notify_all();
}

intptr_t windowProc(platform::BannerSurface* w, const Message& m) {
  using namespace platform;
  switch (m.msg) {
    case WM_CREATE: {
      DWORD style = w->style();
      style &= ~(WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VSCROLL | WS_HSCROLL);
      style |= WS_DISABLED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
      w->setStyle(style);
      postMessage(WM_PAINT);
      return 0;
    }
    case WM_PAINT:
      w->setLayeredAttributes(FingerTipWindow::kBackground, 220, LWA_COLORKEY | LWA_ALPHA);
      if (m.wParam == FingerTipWindow::kPaintMarker && m.lParam) {
        int sw = 0, sh = 0;
        screenSize(&sw, &sh);
        FontSpec font = bannerFont();
        std::u16string text(m.lParam);
        TextSize size = w->measure(text, font);
        w->drawText(text, (sw - size.cx) / 2, (FingerTipWindow::kHeight - size.cy) / 2, font,
                    FingerTipWindow::kTextColour, true);
      }
      return 0;
    case WM_MOUSEACTIVATE:
      return 0;
    case WM_CLOSE:
      postMessage(WM_DESTROY);
      return 0;
    case WM_DESTROY:
      postMessage(WM_QUIT);
      return 0;
    default:
      return 0;
  }
}

// SendMessageW: handled on the window thread before it returns (directly when called there).
void sendMessage(uint32_t msg, uintptr_t wParam, const char16_t* lParam) {
  Banner& b = banner();
  platform::BannerSurface* w = b.window.load();
  if (!w) return;
  if (std::this_thread::get_id() == b.windowThread) {
    windowProc(w, {msg, wParam, lParam, nullptr});
    return;
  }
  bool done = false;
  std::unique_lock<std::mutex> guard(b.lock);
  if (b.quitting) return;
  b.queue.push_back({msg, wParam, lParam, &done});
  b.changed.notify_all();
  while (
      !b.changed.wait_for(guard, std::chrono::milliseconds(kStopLookMs), [&] { return done || b.quitting.load(); })) {
    // A worker that is being stopped does not wait for a paint that has not begun (the window
    // thread may be in its pause after another message): the message is taken back.
    if (!stopRequested()) continue;
    auto queued = std::find_if(b.queue.begin(), b.queue.end(), [&](const Message& m) { return m.done == &done; });
    if (queued != b.queue.end()) {
      b.queue.erase(queued);
      return;
    }
  }
}

void placeTopmost(platform::BannerSurface* w) {
  int sw = 0, sh = 0;
  screenSize(&sw, &sh);
  w->setPos(0, sh / 10, sw, FingerTipWindow::kHeight, true);
}

void keepTopmost(platform::BannerSurface* w) {
  Banner& b = banner();
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(b.lock);
      if (b.changed.wait_for(guard, std::chrono::milliseconds(FingerTipWindow::kKeepTopmostMs),
                             [&] { return b.quitting.load(); }))
        break;
    }
    if (w->exStyle() & platform::WS_EX_TOPMOST) {
      std::u16string text = FingerTipWindow::currentText();
      if (!text.empty()) sendMessage(WM_PAINT, FingerTipWindow::kPaintMarker, text.c_str());
      debugLog("Cred: tips is top most, setted topped");
    } else {
      placeTopmost(w);
      debugLog("Cred: tips is not top most");
    }
  }
  --b.running;
}

void run() {
  using namespace platform;
  Banner& b = banner();
  b.windowThread = std::this_thread::get_id();
  // The class "KOVA_CredentialFingerTip": the background brush is the keyed-out colour.
  auto* w = new BannerSurface("KOVA_CredentialFingerTip",
                              WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST, WS_POPUP);
  windowProc(w, {WM_CREATE, 0, nullptr, nullptr});
  w->setPos(0, 0, 1, 1, true);
  w->show();
  placeTopmost(w);
  w->setExStyle(w->exStyle() | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT);
  ++b.running;
  b.keeper = std::thread(keepTopmost, w);
  {
    std::lock_guard<std::mutex> guard(b.lock);
    b.window = w;
  }
  b.changed.notify_all();
  // The foreground stays with the logon screen: nothing here takes it.
  for (;;) {
    Message m;
    {
      std::unique_lock<std::mutex> guard(b.lock);
      b.changed.wait(guard, [&] { return !b.queue.empty() || b.quitting.load(); });
      if (b.queue.empty()) break;
      m = b.queue.front();
      b.queue.pop_front();
    }
    if (m.msg == WM_QUIT) break;
    windowProc(w, m);
    if (m.done) {
      std::lock_guard<std::mutex> guard(b.lock);
      *m.done = true;
      b.changed.notify_all();
    }
    {
      // The pause after each message. A message sent meanwhile ends it: its sender waits for the
      // paint (the greeting after "looking for" would otherwise reach the screen, and the logon
      // its notification, a whole pause later); so does the banner's quitting (the library is
      // unloaded or the process ends), so that nobody waits for the pause then.
      std::unique_lock<std::mutex> guard(b.lock);
      b.changed.wait_for(guard, std::chrono::milliseconds(kPauseAfterMessageMs),
                         [&] { return b.quitting.load() || !b.queue.empty(); });
    }
  }
  {
    // Sent messages still queued are answered, so that no sender waits for ever.
    std::lock_guard<std::mutex> guard(b.lock);
    b.quitting = true;
    for (Message& m : b.queue)
      if (m.done) *m.done = true;
    b.queue.clear();
    b.changed.notify_all();
  }
  --b.running;
}

// At process exit, and when the library is unloaded (a handler registered from the library runs
// then, before the library's static objects are destroyed and its code goes): both threads stop.
void stopAtExit() {
  Banner& b = banner();
  {
    std::lock_guard<std::mutex> guard(b.lock);
    b.quitting = true;
    b.changed.notify_all();
  }
  if (b.loop.joinable()) b.loop.join();
  if (b.keeper.joinable()) b.keeper.join();
}

}  // namespace

FingerTipWindow::FingerTipWindow(void* value, intptr_t number) : value_(value), number_(number) {
  (void)value_;
  (void)number_;
  std::call_once(g_started, [] {
    Banner& b = banner();
    ++b.running;
    b.loop = std::thread(run);
    std::atexit(stopAtExit);
  });
}

bool FingerTipWindow::waitForWindow(unsigned timeoutMs) {
  Banner& b = banner();
  std::unique_lock<std::mutex> guard(b.lock);
  return b.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return b.window.load() != nullptr; });
}

void FingerTipWindow::setText(const std::u16string& text) {
  if (!banner().window.load()) return;
  setBannerText(text);
  // The whole window is invalidated and erased: the old line goes before the new one is drawn.
  sendMessage(WM_PAINT, kPaintMarker, text.c_str());
}

std::u16string FingerTipWindow::currentText() { return bannerText(); }

void FingerTipWindow::reposition() {
  platform::BannerSurface* w = banner().window.load();
  if (w) placeTopmost(w);
}

bool FingerTipWindow::threadsRunning() { return banner().running.load() > 0; }

}  // namespace credprov
