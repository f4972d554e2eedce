// A layered, topmost, click-through window drawn with text (CreateWindowExW with WS_EX_LAYERED |
// WS_EX_TRANSPARENT | WS_EX_TOPMOST, SetWindowPos, SetLayeredWindowAttributes, CreateFontW,
// GetTextExtentPoint32W, TextOutW), for the logon screen's banner.
//
// There is no screen here: the window is a surface that records what it is asked to show. Every
// placement and every painted text is one line of the machine's log "banner"
// (<machine>/log/banner.log):
//   place pid=<pid> window=<n> class=<class> x=0 y=108 w=1920 h=60 topmost=1 shown=1
//   paint pid=<pid> window=<n> x=0 y=108 w=1920 h=60 textx=750 texty=9 textw=420 texth=42
//         color=0x0000AAFF bkmode=transparent key=0x00F2FFFB alpha=220 height=42 weight=400
//         charset=136 out=5 clip=15 quality=5 family=0x30 face=<face> text=<the text, UTF-8>
// (one line each; the text is last and runs to the end of the line).
//
// The top of the session's z-order is one file, <machine>/sessions/<id>/topmost: the window that
// last took the topmost place names itself there, and a window's WS_EX_TOPMOST bit reads true only
// while it is named. Anything that writes another name there (another program's topmost window)
// takes the place from it.
//
// Text extent: the font's height for the text's height; for the width, the height for every
// character from U+2E80 on (CJK) and half the height for any other.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com.h"

namespace platform {

constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD LWA_COLORKEY = 0x1;
constexpr DWORD LWA_ALPHA = 0x2;
constexpr int CHINESEBIG5_CHARSET = 136;
constexpr int CLEARTYPE_QUALITY = 5;
constexpr int FF_MODERN = 0x30;
constexpr int FW_NORMAL = 400;

using COLORREF = uint32_t;

struct FontSpec {
  int height = 0;
  int weight = FW_NORMAL;
  int charset = 0;
  int outPrecision = 0;
  int clipPrecision = 0;
  int quality = 0;
  int pitchAndFamily = 0;
  std::u16string face;
};

struct TextSize {
  int cx = 0;
  int cy = 0;
};

class BannerSurface {
 public:
  BannerSurface(const std::string& className, DWORD exStyle, DWORD style);
  BannerSurface(const BannerSurface&) = delete;
  BannerSurface& operator=(const BannerSurface&) = delete;

  int id() const { return id_; }
  // GWL_EXSTYLE: WS_EX_TOPMOST is set only while the window holds the session's topmost place.
  DWORD exStyle() const;
  void setExStyle(DWORD exStyle);
  DWORD style() const { return style_; }
  void setStyle(DWORD style) { style_ = style; }

  // SetWindowPos without activation; topmost: HWND_TOPMOST (takes the topmost place).
  void setPos(int x, int y, int width, int height, bool topmost);
  // ShowWindow(SW_SHOWNOACTIVATE).
  void show();
  void setLayeredAttributes(COLORREF colorKey, BYTE alpha, DWORD flags);

  TextSize measure(const std::u16string& text, const FontSpec& font) const;
  // TextOutW at (x, y) within the window; recorded with the window's geometry and the font.
  void drawText(const std::u16string& text, int x, int y, const FontSpec& font, COLORREF color, bool transparentBk);

  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  std::string name() const;
  std::string className_;
  DWORD exStyle_;
  DWORD style_;
  int id_;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool shown_ = false;
  COLORREF colorKey_ = 0;
  BYTE alpha_ = 255;
  DWORD layeredFlags_ = 0;
};

// The name of the window that holds the session's topmost place ("" when none), and a way to
// give it to a name (what another program's topmost window does).
std::string topmostHolder();
void setTopmostHolder(const std::string& name);

}  // namespace platform
