#include "platform/banner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/inifile.h"
#include "platform/machine.h"
#include "platform/machinelog.h"
#include "platform/sharedfolder.h"

namespace platform {

namespace {

std::atomic<int> g_nextWindow{1};

int sessionId() {
  if (const char* s = std::getenv("TESSALY_SESSION"); s && *s) return std::atoi(s);
  return machineInfo().consoleSessionId;
}

// The session's folder of the system's own entries (the banner's place, the input receivers).
std::string topmostPath() {
  std::string folder = machinePath("sessions/" + std::to_string(sessionId()));
  makeSystemFolder(machinePath("sessions"), kModePublicFolder);
  makeSystemFolder(folder, kModePublicFolder);
  return folder + "/topmost";
}

}  // namespace

std::string topmostHolder() {
  std::string name;
  if (!readSharedEntry(topmostPath(), EntryOwner::Account, 4096, &name)) return std::string();
  return name.substr(0, name.find('\n'));
}

// Replaced whole (atomically): no lock to wait for.
void setTopmostHolder(const std::string& name) { replaceFile(topmostPath(), name + "\n", kModePublicFile); }

BannerSurface::BannerSurface(const std::string& className, DWORD exStyle, DWORD style)
    : className_(className), exStyle_(exStyle & ~WS_EX_TOPMOST), style_(style), id_(g_nextWindow++) {
  if (exStyle & WS_EX_TOPMOST) setTopmostHolder(name());
}

std::string BannerSurface::name() const {
  return std::to_string(::getpid()) + ":" + std::to_string(id_) + ":" + className_;
}

DWORD BannerSurface::exStyle() const {
  DWORD s = exStyle_;
  if (topmostHolder() == name()) s |= WS_EX_TOPMOST;
  return s;
}

void BannerSurface::setExStyle(DWORD exStyle) {
  exStyle_ = exStyle & ~WS_EX_TOPMOST;
  if (exStyle & WS_EX_TOPMOST) setTopmostHolder(name());
}

void BannerSurface::setPos(int x, int y, int width, int height, bool topmost) {
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  if (topmost) setTopmostHolder(name());
  char line[256];
  std::snprintf(line, sizeof line, "place pid=%d window=%d class=%s x=%d y=%d w=%d h=%d topmost=%d shown=%d",
                static_cast<int>(::getpid()), id_, className_.c_str(), x, y, width, height, topmost ? 1 : 0,
                shown_ ? 1 : 0);
  appendMachineLog("banner", line);
}

void BannerSurface::show() { shown_ = true; }

void BannerSurface::setLayeredAttributes(COLORREF colorKey, BYTE alpha, DWORD flags) {
  colorKey_ = colorKey;
  alpha_ = alpha;
  layeredFlags_ = flags;
}

TextSize BannerSurface::measure(const std::u16string& text, const FontSpec& font) const {
  TextSize size;
  int h = font.height < 0 ? -font.height : font.height;
  for (char16_t c : text) size.cx += c >= 0x2E80 ? h : h / 2;
  size.cy = h;
  return size;
}

void BannerSurface::drawText(const std::u16string& text, int x, int y, const FontSpec& font, COLORREF color,
                             bool transparentBk) {
  TextSize size = measure(text, font);
  char head[512];
  std::snprintf(head, sizeof head,
                "paint pid=%d window=%d x=%d y=%d w=%d h=%d textx=%d texty=%d textw=%d texth=%d color=0x%08X "
                "bkmode=%s key=0x%08X alpha=%u height=%d weight=%d charset=%d out=%d clip=%d quality=%d "
                "family=0x%02X face=",
                static_cast<int>(::getpid()), id_, x_, y_, width_, height_, x, y, size.cx, size.cy, color,
                transparentBk ? "transparent" : "opaque", (layeredFlags_ & LWA_COLORKEY) ? colorKey_ : 0,
                (layeredFlags_ & LWA_ALPHA) ? alpha_ : 255, font.height, font.weight, font.charset, font.outPrecision,
                font.clipPrecision, font.quality, font.pitchAndFamily);
  appendMachineLog("banner", std::string(head) + utf16ToUtf8(font.face) + " text=" + utf16ToUtf8(text));
}

}  // namespace platform
