// Bitmaps for the logon side: a module's bitmap resources and the bitmap objects loaded from them
// (LoadBitmapW / DeleteObject). A resource is the bytes of a BMP file, registered by the module
// that owns it when it is loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/com.h"

namespace platform {

struct Bitmap {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  std::vector<uint8_t> pixels;  // rows top-down, each row width * bitsPerPixel / 8 bytes (BGR)
};
using HBITMAP = Bitmap*;

// Registers the BMP file bytes as bitmap resource id of module (the bytes must stay alive).
void registerBitmapResource(HINSTANCE module, int id, const uint8_t* bmp, size_t size);
// A bitmap made from the resource; null with the last error set (ERROR_RESOURCE_NAME_NOT_FOUND
// 1814, ERROR_INVALID_DATA) when there is none or it is not an uncompressed 24-bit BMP.
HBITMAP LoadBitmapW(HINSTANCE module, int id);
// Frees a bitmap from LoadBitmapW.
BOOL DeleteObject(HBITMAP bitmap);

// A 24-bit uncompressed BMP file of width x height from top-down BGR rows.
std::vector<uint8_t> makeBmpFile(int width, int height, const std::vector<uint8_t>& bgrTopDown);

}  // namespace platform
