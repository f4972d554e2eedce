// FingerTipWindow: the line of orange text across the top of the logon screen while the
// fingerprint logon thread works. A full-width, click-through, topmost layered window whose
// background colour is keyed out, with a thread of its own running its message loop and a second
// thread that puts it back on top every 2 s and repaints the current text. The window and its two
// threads are made once per process and stay until the process ends or the library is unloaded
// (they are stopped and joined then); the holder the worker creates only starts them.
#pragma once

#include <cstdint>
#include <string>

namespace credprov {

class FingerTipWindow {
 public:
  // Starts the window thread (once per process); the two values are kept and have no use.
  FingerTipWindow(void* value, intptr_t number);
  // Frees the holder only; the window stays.
  ~FingerTipWindow() = default;
  FingerTipWindow(const FingerTipWindow&) = delete;
  FingerTipWindow& operator=(const FingerTipWindow&) = delete;

  // Waits (up to timeoutMs) until the window exists; true when it does.
  static bool waitForWindow(unsigned timeoutMs);
  // Stores the text under the lock and paints it; nothing happens while there is no window.
  static void setText(const std::u16string& text);
  static std::u16string currentText();
  // Moves the window to x 0, y screen height / 10, the screen's width, 60 high, topmost.
  static void reposition();
  // True while the window thread or the keep-topmost thread runs.
  static bool threadsRunning();

  // Geometry and painting values.
  static constexpr uint32_t kBackground = 0x00F2FFFB;  // COLORREF, keyed out
  static constexpr uint32_t kTextColour = 0x0000AAFF;
  static constexpr int kHeight = 60;
  static constexpr int kFontHeight = 42;
  static constexpr unsigned kKeepTopmostMs = 2000;
  static constexpr uintptr_t kPaintMarker = 0x464;

 private:
  void* value_;
  intptr_t number_;
};

}  // namespace credprov
