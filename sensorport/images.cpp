// Finger images: upload and download on each link, the grey BMP files, the in-memory BMP, drawing
// into a window, the sharpness figure and the tinted colour copy.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/msgbox.h"
#include "sensorport/commands_internal.h"

using namespace sensorport;

namespace {

constexpr int kWidth = SPX_IMAGE_WIDTH;
constexpr int kHeight = SPX_IMAGE_HEIGHT;
constexpr int kImageBytes = SPX_IMAGE_BYTES;
constexpr int kPackedBytes = kImageBytes / 2;
constexpr int kBmpHeaderBytes = 1078;
constexpr int kShowBlockBytes = 75258;

// Results of the image file and drawing functions.
constexpr int kImageUnreadable = -1;  // no image buffer, or a file without a whole image
constexpr int kDrawFailed = 21;       // SPXShowFingerData could not draw
// SPXColorBMP.
constexpr int kColorNoInput = 1;
constexpr int kColorNotBmp = 2;
constexpr int kColorBadDepth = 3;
constexpr int kColorCompressed = 4;
constexpr int kColorNoOutput = 5;

void Put16le(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32le(uint8_t* p, uint32_t v) {
  Put16le(p, v);
  Put16le(p + 2, v >> 16);
}
uint32_t Get16le(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8); }
uint32_t Get32le(const uint8_t* p) { return Get16le(p) | (Get16le(p + 2) << 16); }

// The 1078 bytes before the pixels of a grey BMP of width x height.
void GreyBmpHeader(uint8_t* h, int width, int height) {
  std::memset(h, 0, kBmpHeaderBytes);
  h[0] = 'B';
  h[1] = 'M';
  Put32le(h + 10, kBmpHeaderBytes);
  Put32le(h + 14, 40);
  Put32le(h + 18, static_cast<uint32_t>(width));
  Put32le(h + 22, static_cast<uint32_t>(height));
  Put16le(h + 26, 1);
  Put16le(h + 28, 8);
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = h + 54 + 4 * i;
    e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
  }
}

// Rows bottom first: the image's first row becomes the last.
void FlipRows(const uint8_t* from, uint8_t* to, int width, int height) {
  for (int row = 0; row < height; ++row)
    std::memcpy(to + static_cast<size_t>(height - 1 - row) * width, from + static_cast<size_t>(row) * width,
                static_cast<size_t>(width));
}

}  // namespace

extern "C" {

SPX_API int SPXUpImage(SPXHandle h, unsigned int address, unsigned char* image, int* length) {
  int dummy = 0;
  if (!length) length = &dummy;
  if (!image) return kResultSendFailed;
  DeviceLink* link = AsLink(h);
  const uint8_t op = kOpUpImage;
  if (!SendCommand(link, address, &op, 1)) return kResultSendFailed;
  if (link->linkType == kLinkUsb) {
    *length = kImageBytes;
    return UsbReadImage(link, image, kImageBytes);
  }
  if (link->linkType == kLinkUDisk) {
    *length = kImageBytes;
    // Two reads of half the image; one that moves less than its half fails the upload.
    for (int half = 0; half < 2; ++half) {
      int moved = kPackedBytes;
      if (UDiskScsiReceive(link, image + half * kPackedBytes, &moved, kRawWait) != 0 || moved != kPackedBytes)
        return kRawFailed;
    }
    return 0;
  }
  *length = 0;
  Reply r;
  const int ack = ReadAck(link, &r);
  if (ack != 0) return ack;
  std::vector<uint8_t> packed(kPackedBytes);
  int received = 0;
  bool ackInside = false;
  const int code = ReceiveDataPhase(link, packed.data(), kPackedBytes, &received, &ackInside, 0);
  if (code != 0 || ackInside) return kResultReceiveFailed;
  // A short image is not a finger image.
  if (received != kPackedBytes) return kResultReceiveFailed;
  for (int i = 0; i < received; ++i) {
    const uint8_t b = packed[static_cast<size_t>(i)];
    image[2 * i] = b & 0xF0;
    image[2 * i + 1] = static_cast<uint8_t>((b * 16) & 0xFF);
  }
  *length = received * 2;
  return 0;
}

SPX_API int SPXDownImage(SPXHandle h, unsigned int address, const unsigned char* image, int length) {
  if (!image) return kResultReceiveFailed;
  DeviceLink* link = AsLink(h);
  if (link && link->linkType == kLinkSerial && (length < 2 || length > kImageBytes)) return kResultBadArgument;
  std::vector<uint8_t> rows(kImageBytes);
  FlipRows(image, rows.data(), kWidth, kHeight);
  const uint8_t op = kOpDownImage;
  if (!SendCommand(link, address, &op, 1)) return kResultSendFailed;
  if (link->linkType == kLinkUsb) return UsbWriteImage(link, rows.data(), kImageBytes);
  if (link->linkType == kLinkUDisk) return UDiskWriteImage(link, rows.data(), kImageBytes);
  Reply r;
  const int ack = ReadAck(link, &r);
  if (ack != 0) return ack;
  std::vector<uint8_t> packed(kPackedBytes);
  for (int i = 0; i < kPackedBytes; ++i)
    packed[static_cast<size_t>(i)] =
        static_cast<uint8_t>((rows[2 * static_cast<size_t>(i)] & 0xF0) | (rows[2 * static_cast<size_t>(i) + 1] >> 4));
  const int size = DataPacketSize(link);
  const unsigned pause = size <= 128 ? 8 : 20;
  const int total = length / 2;
  int sent = 0;
  while (total - sent > size) {
    if (!SendData(link, address, kPidData, packed.data() + sent, size)) return kResultSendFailed;
    sent += size;
    platform::sleepMs(pause);
  }
  return SendData(link, address, kPidLastData, packed.data() + sent, total - sent) ? 0 : kResultSendFailed;
}

SPX_API int SPXImgData2BMP(const unsigned char* image, const char* path) {
  if (!image) return kImageUnreadable;
  std::FILE* f = path ? std::fopen(path, "wb") : nullptr;
  if (!f) return kResultFileCreate;
  std::vector<uint8_t> file(kBmpHeaderBytes + kImageBytes);
  GreyBmpHeader(file.data(), kWidth, kHeight);
  FlipRows(image, file.data() + kBmpHeaderBytes, kWidth, kHeight);
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  const bool closed = std::fclose(f) == 0;
  return ok && closed ? 0 : kResultFileCreate;
}

SPX_API int SPXGetImgDataFromBMP(int, const char* path, unsigned char* image, int* length) {
  if (!image) return kImageUnreadable;
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return kImageUnreadable;
  const bool ok = std::fseek(f, kBmpHeaderBytes, SEEK_SET) == 0 &&
                  std::fread(image, 1, kImageBytes, f) == static_cast<size_t>(kImageBytes);
  std::fclose(f);
  if (!ok) return kImageUnreadable;
  if (length) *length = kImageBytes;
  return 0;
}

SPX_API int SPXFingerData2BMPData(const unsigned char* image, unsigned char* bmp, int* length) {
  if (!image || !bmp || !length || *length < 0) return 1;
  const int height = *length / kWidth;
  GreyBmpHeader(bmp, kWidth, height);
  FlipRows(image, bmp + kBmpHeaderBytes, kWidth, height);
  return 0;
}

SPX_API int SPXImgQuality(const unsigned char* image) {
  if (!image) return 0;
  double sum = 0;
  for (int row = 1; row <= kHeight - 2; ++row) {
    for (int col = 1; col <= kWidth - 2; ++col) {
      const int i = row * kWidth + col;
      const int c = image[i];
      sum += std::abs(c - image[i - kWidth]) + std::abs(c - image[i - 1]) + std::abs(c - image[i + kWidth]) +
             std::abs(c - image[i + 1]);
    }
  }
  const float scaled = static_cast<float>(sum) * 0.01f;
  const unsigned low = static_cast<unsigned>(static_cast<long long>(scaled)) & 0xFFFFu;
  return static_cast<int>(low / 100);
}

SPX_API int SPXShowFingerData(void* window, const unsigned char* image) {
  auto* target = static_cast<platform::DrawTarget*>(window);
  if (!image || !target) return kDrawFailed;
  std::vector<uint8_t> block(kShowBlockBytes, 0);
  GreyBmpHeader(block.data(), kWidth, kHeight);
  FlipRows(image, block.data() + kBmpHeaderBytes, kWidth, kHeight);

  const uint8_t* info = block.data() + 14;
  const int width = static_cast<int>(Get32le(info + 4));
  const int height = static_cast<int>(Get32le(info + 8));
  const int bits = static_cast<int>(Get16le(info + 14));
  int colours = static_cast<int>(Get32le(info + 32));
  if (colours == 0) {
    switch (bits) {
      case 1:
        colours = 2;
        break;
      case 4:
        colours = 16;
        break;
      case 8:
        colours = 256;
        break;
      case 24:
        colours = 0;
        break;
      default:
        colours = -1;
        break;
    }
  }
  const uint32_t offset = Get32le(block.data() + 10);
  if (colours < 0 || colours > 256 || offset != static_cast<uint32_t>(54 + 4 * colours)) {
    platform::messageBox("Invalid color numbers!", "Error Message", platform::kMbIconWarning);
    return kDrawFailed;
  }
  const int rowBytes = ((bits * width + 31) / 32) * 4;
  const long long imageSize = static_cast<long long>(rowBytes) * height;
  if (imageSize <= 0 || 54 + 4LL * colours + imageSize > kShowBlockBytes) {
    platform::messageBox("Error alloc memory!", "ErrorMessage", platform::kMbIconWarning);
    return kDrawFailed;
  }
  Put32le(block.data() + 2, static_cast<uint32_t>(imageSize + 4 * colours + 54));
  // The movable block: info header, palette, pixels.
  std::vector<uint8_t> global(static_cast<size_t>(40 + 4 * colours + imageSize), 0);
  std::memcpy(global.data(), info, global.size());

  std::vector<platform::PaletteQuad> quads(static_cast<size_t>(colours));
  if (colours > 0) {
    std::vector<uint32_t> logical(static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i) {
      const uint8_t* q = global.data() + 40 + 4 * i;
      quads[static_cast<size_t>(i)] = {q[0], q[1], q[2], q[3]};
      logical[static_cast<size_t>(i)] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    }
    if (!target->realizePalette(logical)) return kDrawFailed;
  }
  platform::DibView dib;
  dib.width = width;
  dib.height = height;
  dib.bitsPerPixel = bits;
  dib.palette = quads.data();
  dib.colours = colours;
  dib.bits = global.data() + 40 + 4 * colours;
  return target->stretchDib(0, 0, target->width(), target->height(), dib) ? 0 : kDrawFailed;
}

SPX_API int SPXColorBMP(const char* outPath, const char* inPath, int mode) {
  std::FILE* in = inPath ? std::fopen(inPath, "rb") : nullptr;
  if (!in) return kColorNoInput;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> inGuard(in, std::fclose);
  uint8_t headers[54] = {};
  if (std::fread(headers, 1, 54, in) != 54 || headers[0] != 'B' || headers[1] != 'M') return kColorNotBmp;
  const int bits = static_cast<int>(Get16le(headers + 28));
  if (bits != 8 && bits != 24) return kColorBadDepth;
  if (bits == 8 && Get32le(headers + 30) != 0) return kColorCompressed;
  std::FILE* out = outPath ? std::fopen(outPath, "wb") : nullptr;
  if (!out) return kColorNoOutput;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> outGuard(out, std::fclose);
  if (bits == 24) return 0;

  const long long width = static_cast<int32_t>(Get32le(headers + 18));
  const long long height = static_cast<int32_t>(Get32le(headers + 22));
  const long long outRow = ((24 * width + 31) / 32) * 4;
  // The header holds the size's low 32 bits; unsigned, the product of a crafted width and height
  // wraps there instead of overflowing.
  const uint64_t imageSize = static_cast<uint64_t>(outRow) * static_cast<uint64_t>(height);
  Put16le(headers + 28, 24);
  Put32le(headers + 46, 0);
  Put32le(headers + 10, 54);
  Put32le(headers + 34, static_cast<uint32_t>(imageSize));
  Put32le(headers + 2, static_cast<uint32_t>(imageSize + 54));
  if (std::fwrite(headers, 1, 54, out) != 54) return 0;
  std::fseek(in, 54 + 1024, SEEK_SET);

  const long inFill = static_cast<long>((4 - width % 4) % 4);
  bool atEnd = false;
  // Rows after the end of the input would add nothing, so the walk stops there; so do rows of
  // no pixels (a width of 0 or less), which would read nothing however many there were.
  for (long long row = 0; row < height && width > 0 && !atEnd; ++row) {
    long long written = 0;
    for (long long col = 0; col < width; ++col) {
      const int v = std::fgetc(in);
      if (v == EOF) {
        atEnd = true;
        break;
      }
      uint8_t bgr[3];
      if (mode == 0) {
        bgr[0] = static_cast<uint8_t>(v), bgr[1] = static_cast<uint8_t>(v - 1), bgr[2] = 255;
      } else if (mode == 1) {
        bgr[0] = 255, bgr[1] = static_cast<uint8_t>(v - 1), bgr[2] = static_cast<uint8_t>(v);
      } else {
        bgr[0] = static_cast<uint8_t>(v), bgr[1] = 255, bgr[2] = static_cast<uint8_t>(v - 1);
      }
      std::fwrite(bgr, 1, 3, out);
      written += 3;
    }
    if (inFill) std::fseek(in, inFill, SEEK_CUR);
    for (long long i = written; i % 4 != 0; ++i) std::fputc(0, out);
  }
  return 0;
}

}  // extern "C"
