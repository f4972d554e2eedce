#include "platform/gdi.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {

constexpr DWORD kErrorResourceNameNotFound = 1814;

struct Resource {
  const uint8_t* data;
  size_t size;
};

std::mutex& resourceMutex() {
  static std::mutex m;
  return m;
}
std::map<std::pair<HINSTANCE, int>, Resource>& resources() {
  static std::map<std::pair<HINSTANCE, int>, Resource> r;
  return r;
}

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}

}  // namespace

void registerBitmapResource(HINSTANCE module, int id, const uint8_t* bmp, size_t size) {
  std::lock_guard<std::mutex> lock(resourceMutex());
  resources()[{module, id}] = Resource{bmp, size};
}

HBITMAP LoadBitmapW(HINSTANCE module, int id) {
  Resource res{nullptr, 0};
  {
    std::lock_guard<std::mutex> lock(resourceMutex());
    auto it = resources().find({module, id});
    if (it != resources().end()) res = it->second;
  }
  if (!res.data) {
    SetLastError(kErrorResourceNameNotFound);
    return nullptr;
  }
  const uint8_t* p = res.data;
  if (res.size < 54 || p[0] != 'B' || p[1] != 'M') {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  uint32_t offset = le32(p + 10);
  int32_t width = static_cast<int32_t>(le32(p + 18));
  int32_t height = static_cast<int32_t>(le32(p + 22));
  uint16_t bpp = le16(p + 28);
  uint32_t compression = le32(p + 30);
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (bpp != 24 || compression != 0 || width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  if (offset > res.size || res.size - offset < stride * static_cast<size_t>(height)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto* bmp = new Bitmap;
  bmp->width = width;
  bmp->height = height;
  bmp->bitsPerPixel = 24;
  bmp->pixels.resize(static_cast<size_t>(width) * 3 * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    int srcRow = topDown ? y : height - 1 - y;
    std::memcpy(&bmp->pixels[static_cast<size_t>(y) * width * 3], p + offset + stride * srcRow,
                static_cast<size_t>(width) * 3);
  }
  return bmp;
}

BOOL DeleteObject(HBITMAP bitmap) {
  if (!bitmap) return FALSE;
  delete bitmap;
  return TRUE;
}

std::vector<uint8_t> makeBmpFile(int width, int height, const std::vector<uint8_t>& bgr) {
  size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  size_t imageSize = stride * static_cast<size_t>(height);
  std::vector<uint8_t> f(54 + imageSize, 0);
  f[0] = 'B';
  f[1] = 'M';
  put32(f, 2, static_cast<uint32_t>(f.size()));
  put32(f, 10, 54);
  put32(f, 14, 40);
  put32(f, 18, static_cast<uint32_t>(width));
  put32(f, 22, static_cast<uint32_t>(height));  // bottom-up
  put16(f, 26, 1);
  put16(f, 28, 24);
  put32(f, 34, static_cast<uint32_t>(imageSize));
  for (int y = 0; y < height; ++y) {
    size_t src = static_cast<size_t>(y) * width * 3;
    if (src + static_cast<size_t>(width) * 3 > bgr.size()) break;
    std::memcpy(&f[54 + stride * (height - 1 - y)], &bgr[src], static_cast<size_t>(width) * 3);
  }
  return f;
}

}  // namespace platform
