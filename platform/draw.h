// A drawing target in place of a window's device context: it keeps what was drawn into it so that
// a test (or a tool that saves a screenshot) can look at the pixels afterwards.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

// One palette entry as a bitmap holds it: blue, green, red, reserved.
struct PaletteQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
};

// A device-independent bitmap to draw: rows bottom first, each padded to a multiple of 4 bytes.
struct DibView {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // 1, 4, 8 or 24
  const PaletteQuad* palette = nullptr;
  int colours = 0;  // palette entries (0 for 24 bits)
  const uint8_t* bits = nullptr;
};

class DrawTarget {
 public:
  // A window of width x height client pixels, filled with black.
  DrawTarget(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  // Marks the window as destroyed: later drawing into it fails.
  void close();
  bool isOpen() const;

  // Realises a logical palette (red, green, blue per entry) for the drawings that follow.
  bool realizePalette(const std::vector<uint32_t>& rgb);

  // Stretches the bitmap with a plain copy over (x, y, w, h) of the window (nearest pixel).
  // False when the window is closed or the bitmap is not one of the depths above.
  bool stretchDib(int x, int y, int w, int h, const DibView& dib);

  // The window's pixels as 0xRRGGBB, rows top first.
  uint32_t pixel(int x, int y) const;
  std::vector<uint32_t> pixels() const;
  // The logical palette realised last (empty before the first).
  std::vector<uint32_t> palette() const;

 private:
  mutable std::mutex mutex_;
  int width_;
  int height_;
  bool open_ = true;
  std::vector<uint32_t> pixels_;
  std::vector<uint32_t> palette_;
};

}  // namespace platform
