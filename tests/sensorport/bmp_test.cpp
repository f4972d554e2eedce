#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sensorport/sensorport.h"
#include "tests/support/machine_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}
uint32_t le32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each row carries its number, so orientation shows.
Bytes rowNumbered() {
  Bytes image(SPX_IMAGE_BYTES);
  for (int row = 0; row < SPX_IMAGE_HEIGHT; ++row)
    for (int col = 0; col < SPX_IMAGE_WIDTH; ++col) image[row * 256 + col] = static_cast<uint8_t>(row + col / 64);
  return image;
}

TEST(GreyBmp, FileLayoutIsBottomRowFirst) {
  testsupport::TempDir dir;
  const Bytes image = rowNumbered();
  const std::string path = dir.path("f.bmp");
  ASSERT_EQ(SPXImgData2BMP(image.data(), path.c_str()), 0);
  const Bytes file = readFile(path);
  ASSERT_EQ(file.size(), 74806u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(le32(file, 2), 0u);
  EXPECT_EQ(le32(file, 10), 1078u);
  EXPECT_EQ(le32(file, 14), 40u);
  EXPECT_EQ(le32(file, 18), 256u);
  EXPECT_EQ(le32(file, 22), 288u);
  EXPECT_EQ(le16(file, 26), 1);
  EXPECT_EQ(le16(file, 28), 8);
  for (size_t i = 30; i < 54; ++i) EXPECT_EQ(file[i], 0) << i;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(file[54 + 4 * i], i);
    EXPECT_EQ(file[55 + 4 * i], i);
    EXPECT_EQ(file[56 + 4 * i], i);
    EXPECT_EQ(file[57 + 4 * i], 0);
  }
  // The image's first row is the file's last.
  for (int col = 0; col < 256; ++col) {
    EXPECT_EQ(file[1078 + 287 * 256 + col], image[col]);
    EXPECT_EQ(file[1078 + col], image[287 * 256 + col]);
  }
}

TEST(GreyBmp, ReadBackGivesTheRowsInFileOrder) {
  testsupport::TempDir dir;
  const Bytes image = rowNumbered();
  const std::string path = dir.path("f.bmp");
  ASSERT_EQ(SPXImgData2BMP(image.data(), path.c_str()), 0);
  Bytes back(SPX_IMAGE_BYTES, 0xAA);
  int length = 0;
  ASSERT_EQ(SPXGetImgDataFromBMP(0, path.c_str(), back.data(), &length), 0);
  EXPECT_EQ(length, 73728);
  for (int row = 0; row < 288; ++row)
    for (int col = 0; col < 256; col += 37) ASSERT_EQ(back[row * 256 + col], image[(287 - row) * 256 + col]);
}

TEST(GreyBmp, ShortOrMissingFilesAreRefused) {
  testsupport::TempDir dir;
  const Bytes image = rowNumbered();
  const std::string path = dir.path("f.bmp");
  ASSERT_EQ(SPXImgData2BMP(image.data(), path.c_str()), 0);
  Bytes file = readFile(path);
  file.pop_back();
  writeFile(dir.path("short.bmp"), file);
  ASSERT_EQ(readFile(dir.path("short.bmp")).size(), 74805u);
  Bytes back(SPX_IMAGE_BYTES);
  int length = 7;
  EXPECT_EQ(SPXGetImgDataFromBMP(0, dir.path("short.bmp").c_str(), back.data(), &length), -1);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(SPXGetImgDataFromBMP(0, dir.path("none.bmp").c_str(), back.data(), &length), -1);
  EXPECT_EQ(SPXGetImgDataFromBMP(0, path.c_str(), nullptr, &length), -1);
}

TEST(GreyBmp, UncreatableFileGivesMinus6) {
  testsupport::TempDir dir;
  const Bytes image = rowNumbered();
  EXPECT_EQ(SPXImgData2BMP(image.data(), dir.path("no/such/folder/f.bmp").c_str()), -6);
  EXPECT_EQ(SPXImgData2BMP(image.data(), nullptr), -6);
}

TEST(GreyBmp, InMemoryBmpTakesItsHeightFromTheLength) {
  const Bytes image = rowNumbered();
  int length = 256 * 10;
  Bytes bmp(1078 + length + 16, 0xCC);
  ASSERT_EQ(SPXFingerData2BMPData(image.data(), bmp.data(), &length), 0);
  EXPECT_EQ(le32(bmp, 18), 256u);
  EXPECT_EQ(le32(bmp, 22), 10u);
  EXPECT_EQ(le32(bmp, 10), 1078u);
  EXPECT_EQ(bmp[1078], image[9 * 256]);      // first stored row: the image's tenth
  EXPECT_EQ(bmp[1078 + 9 * 256], image[0]);  // last stored row: the image's first
  EXPECT_EQ(bmp[1078 + length], 0xCC);       // nothing beyond the caller's length
  EXPECT_EQ(SPXFingerData2BMPData(nullptr, bmp.data(), &length), 1);
  EXPECT_EQ(SPXFingerData2BMPData(image.data(), nullptr, &length), 1);
}

struct QualityCase {
  const char* name;
  int (*pixel)(int row, int col);
  int expected;
};

TEST(ImageQuality, SharpnessFigure) {
  const QualityCase cases[] = {
      {"uniform", [](int, int) { return 200; }, 0},
      {"zero", [](int, int) { return 0; }, 0},
      // every interior pixel differs by 1 from left and right: 286 * 254 * 2 * 0.01 / 100
      {"gradient", [](int, int col) { return col; }, 14},
      // 286 * 254 * 4 * 255 * 0.01 = 740968, whose low 16 bits are 20072
      {"checkerboard", [](int row, int col) { return (row + col) % 2 ? 255 : 0; }, 200},
      // only the border differs: it counts only as the neighbour of the pixels next to it,
      // (254 * 2 + 286 * 2) * 246 * 0.01 = 2656
      {"border", [](int row, int col) { return row == 0 || col == 0 || row == 287 || col == 255 ? 255 : 9; }, 26},
  };
  for (const QualityCase& c : cases) {
    Bytes image(SPX_IMAGE_BYTES);
    for (int row = 0; row < 288; ++row)
      for (int col = 0; col < 256; ++col) image[row * 256 + col] = static_cast<uint8_t>(c.pixel(row, col));
    EXPECT_EQ(SPXImgQuality(image.data()), c.expected) << c.name;
  }
}

// A small 8-bit grey BMP of width x height, rows of the given values bottom first.
Bytes smallGreyBmp(int width, int height, const Bytes& pixels, int bits = 8, uint32_t compression = 0) {
  const int row = ((width * 8 + 31) / 32) * 4;
  Bytes file(1078 + static_cast<size_t>(row) * height, 0);
  file[0] = 'B';
  file[1] = 'M';
  put32(file, 2, static_cast<uint32_t>(file.size()));
  put32(file, 10, 1078);
  put32(file, 14, 40);
  put32(file, 18, static_cast<uint32_t>(width));
  put32(file, 22, static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = static_cast<uint8_t>(bits);
  put32(file, 30, compression);
  for (int i = 0; i < 256; ++i) file[54 + 4 * i] = file[55 + 4 * i] = file[56 + 4 * i] = static_cast<uint8_t>(i);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) file[1078 + y * row + x] = pixels[static_cast<size_t>(y * width + x)];
  return file;
}

TEST(ColourBmp, TintsEachGreyValueByMode) {
  testsupport::TempDir dir;
  // width 3: input rows padded by 1 byte, output rows of 9 bytes padded by 3.
  const Bytes pixels = {0, 1, 200, 255, 128, 7};
  writeFile(dir.path("in.bmp"), smallGreyBmp(3, 2, pixels));
  struct Mode {
    int mode;
    uint8_t b(int v) const { return mode == 0 ? v : mode == 1 ? 255 : v; }
    uint8_t g(int v) const { return mode == 0 || mode == 1 ? static_cast<uint8_t>(v - 1) : 255; }
    uint8_t r(int v) const { return mode == 0 ? 255 : mode == 1 ? v : static_cast<uint8_t>(v - 1); }
  };
  for (int mode : {0, 1, 2, 9}) {
    const std::string out = dir.path("out" + std::to_string(mode) + ".bmp");
    ASSERT_EQ(SPXColorBMP(out.c_str(), dir.path("in.bmp").c_str(), mode), 0);
    const Bytes file = readFile(out);
    ASSERT_EQ(file.size(), 54u + 2 * 12);
    EXPECT_EQ(le16(file, 28), 24);
    EXPECT_EQ(le32(file, 10), 54u);
    EXPECT_EQ(le32(file, 34), 24u);
    EXPECT_EQ(le32(file, 2), 78u);
    EXPECT_EQ(le32(file, 46), 0u);
    const Mode m{mode};
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const int v = pixels[y * 3 + x];
        const size_t at = 54 + y * 12 + x * 3;
        EXPECT_EQ(file[at], m.b(v)) << mode << " " << v;
        EXPECT_EQ(file[at + 1], m.g(v)) << mode << " " << v;
        EXPECT_EQ(file[at + 2], m.r(v)) << mode << " " << v;
      }
      for (int k = 9; k < 12; ++k) EXPECT_EQ(file[54 + y * 12 + k], 0);
    }
  }
  // The listed case: mode 1 on 0 gives blue 255, green 255, red 0.
  const Bytes file = readFile(dir.path("out1.bmp"));
  EXPECT_EQ(file[54], 255);
  EXPECT_EQ(file[55], 255);
  EXPECT_EQ(file[56], 0);
}

TEST(ColourBmp, RefusesWhatIsNotAnUncompressedGreyOrColourBmp) {
  testsupport::TempDir dir;
  const Bytes pixels(4, 9);
  Bytes notBm = smallGreyBmp(2, 2, pixels);
  notBm[0] = 'X';
  writeFile(dir.path("notbm.bmp"), notBm);
  writeFile(dir.path("four.bmp"), smallGreyBmp(2, 2, pixels, 4));
  writeFile(dir.path("rle.bmp"), smallGreyBmp(2, 2, pixels, 8, 1));
  writeFile(dir.path("ok.bmp"), smallGreyBmp(2, 2, pixels));
  writeFile(dir.path("tiny.bmp"), Bytes{'B', 'M', 0, 0});
  struct Case {
    const char* in;
    const char* out;
    int expected;
  } cases[] = {{"missing.bmp", "o1.bmp", 1}, {"notbm.bmp", "o2.bmp", 2}, {"tiny.bmp", "o2b.bmp", 2},
               {"four.bmp", "o3.bmp", 3},    {"rle.bmp", "o4.bmp", 4},   {"ok.bmp", "no/dir/o5.bmp", 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(SPXColorBMP(dir.path(c.out).c_str(), dir.path(c.in).c_str(), 0), c.expected) << c.in;
    EXPECT_TRUE(readFile(dir.path(c.out)).empty()) << c.in;
    std::FILE* f = std::fopen(dir.path(c.out).c_str(), "rb");
    EXPECT_EQ(f, nullptr) << "output made for " << c.in;
    if (f) std::fclose(f);
  }
}

TEST(ColourBmp, ColourInputLeavesAnEmptyOutput) {
  testsupport::TempDir dir;
  Bytes colour = smallGreyBmp(2, 2, Bytes(4, 1));
  colour[28] = 24;
  writeFile(dir.path("c.bmp"), colour);
  EXPECT_EQ(SPXColorBMP(dir.path("o.bmp").c_str(), dir.path("c.bmp").c_str(), 1), 0);
  std::FILE* f = std::fopen(dir.path("o.bmp").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(readFile(dir.path("o.bmp")).empty());
}

TEST(ColourBmp, TruncatedInputEndsTheRowsAndHugeSizesDoNotRunAway) {
  testsupport::TempDir dir;
  Bytes file = smallGreyBmp(4, 2, Bytes{10, 20, 30, 40, 50, 60, 70, 80});
  file.resize(1078 + 6);        // the second row stops after two pixels
  put32(file, 22, 0x7FFFFFFF);  // and the header claims a vast height
  writeFile(dir.path("t.bmp"), file);
  ASSERT_EQ(SPXColorBMP(dir.path("o.bmp").c_str(), dir.path("t.bmp").c_str(), 0), 0);
  const Bytes out = readFile(dir.path("o.bmp"));
  // 54 header bytes, a full row of 12, then two pixels (6 bytes) filled to 8.
  ASSERT_EQ(out.size(), 54u + 12 + 8);
  EXPECT_EQ(out[54 + 12], 50);
  EXPECT_EQ(out[54 + 15], 60);
  EXPECT_EQ(out[54 + 18], 0);
}

TEST(ColourBmp, RowsWithoutPixelsDoNotWalkAVastHeight) {
  testsupport::TempDir dir;
  // Widths that give no pixels to read: the rows hold nothing, so only the headers are written
  // (and at once, not after two thousand million empty rows).
  for (uint32_t width : {0u, 0xFFFFFFFFu}) {
    Bytes file = smallGreyBmp(4, 2, Bytes(8, 10));
    put32(file, 18, width);
    put32(file, 22, 0x7FFFFFFF);
    writeFile(dir.path("w.bmp"), file);
    ASSERT_EQ(SPXColorBMP(dir.path("o.bmp").c_str(), dir.path("w.bmp").c_str(), 0), 0) << width;
    const Bytes out = readFile(dir.path("o.bmp"));
    ASSERT_EQ(out.size(), 54u) << width;
    EXPECT_EQ(le16(out, 28), 24) << width;
  }
}

}  // namespace
