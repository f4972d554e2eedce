// Bitmap resource 101: the tile image, 128 x 128 pixels, 24 bits per pixel: a fingerprint of
// rings on a blue field, drawn when the library is loaded.
#include <cmath>
#include <vector>

#include "credprov/common.h"
#include "platform/gdi.h"

namespace credprov {

namespace {
std::vector<uint8_t> makeTileImage() {
  const int n = 128;
  std::vector<uint8_t> bgr(static_cast<size_t>(n) * n * 3);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double dx = x - 64.0, dy = (y - 70.0) * 0.8;
      double r = std::sqrt(dx * dx + dy * dy);
      bool ridge = r < 48 && std::fmod(r + 0.15 * dx, 7.0) < 3.0;
      uint8_t* p = &bgr[(static_cast<size_t>(y) * n + x) * 3];
      p[0] = ridge ? 255 : 160;
      p[1] = ridge ? 255 : 96;
      p[2] = ridge ? 255 : 32;
    }
  return platform::makeBmpFile(n, n, bgr);
}
}  // namespace

void registerTileImage(HINSTANCE module) {
  static const std::vector<uint8_t> image = makeTileImage();
  platform::registerBitmapResource(module, IDB_TILE_IMAGE, image.data(), image.size());
}

}  // namespace credprov
