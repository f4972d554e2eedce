#include "platform/draw.h"

#include <algorithm>

namespace platform {

DrawTarget::DrawTarget(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0) {}

void DrawTarget::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = false;
}

bool DrawTarget::isOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

bool DrawTarget::realizePalette(const std::vector<uint32_t>& rgb) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return false;
  palette_ = rgb;
  return true;
}

namespace {

// The colour of pixel (col, row) of the bitmap, row counted from the top.
uint32_t dibPixel(const DibView& dib, int col, int rowFromTop) {
  const size_t rowBytes = ((static_cast<size_t>(dib.bitsPerPixel) * dib.width + 31) / 32) * 4;
  const uint8_t* row = dib.bits + rowBytes * static_cast<size_t>(dib.height - 1 - rowFromTop);
  auto quad = [&](int index) -> uint32_t {
    if (index < 0 || index >= dib.colours || !dib.palette) return 0;
    const PaletteQuad& q = dib.palette[index];
    return (uint32_t(q.red) << 16) | (uint32_t(q.green) << 8) | q.blue;
  };
  switch (dib.bitsPerPixel) {
    case 1:
      return quad((row[col / 8] >> (7 - col % 8)) & 1);
    case 4:
      return quad((row[col / 2] >> (col % 2 ? 0 : 4)) & 0xF);
    case 8:
      return quad(row[col]);
    default: {
      const uint8_t* p = row + 3 * col;
      return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
  }
}

}  // namespace

bool DrawTarget::stretchDib(int x, int y, int w, int h, const DibView& dib) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_ || !dib.bits || dib.width <= 0 || dib.height <= 0) return false;
  if (dib.bitsPerPixel != 1 && dib.bitsPerPixel != 4 && dib.bitsPerPixel != 8 && dib.bitsPerPixel != 24) return false;
  if (w <= 0 || h <= 0) return true;
  for (int dy = 0; dy < h; ++dy) {
    const int ty = y + dy;
    if (ty < 0 || ty >= height_) continue;
    const int sy = static_cast<int>(static_cast<long long>(dy) * dib.height / h);
    for (int dx = 0; dx < w; ++dx) {
      const int tx = x + dx;
      if (tx < 0 || tx >= width_) continue;
      const int sx = static_cast<int>(static_cast<long long>(dx) * dib.width / w);
      pixels_[static_cast<size_t>(ty) * width_ + tx] = dibPixel(dib, sx, sy);
    }
  }
  return true;
}

uint32_t DrawTarget::pixel(int x, int y) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

std::vector<uint32_t> DrawTarget::pixels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pixels_;
}

std::vector<uint32_t> DrawTarget::palette() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return palette_;
}

}  // namespace platform
