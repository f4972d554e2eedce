#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/draw.h"
#include "platform/msgbox.h"
#include "sensorport/sensorport.h"

namespace {

std::vector<uint8_t> pattern() {
  std::vector<uint8_t> image(SPX_IMAGE_BYTES);
  for (int row = 0; row < 288; ++row)
    for (int col = 0; col < 256; ++col) image[row * 256 + col] = static_cast<uint8_t>((row * 7 + col * 3) & 0xFF);
  return image;
}

uint32_t grey(uint8_t v) { return (uint32_t(v) << 16) | (uint32_t(v) << 8) | v; }

TEST(ShowFingerData, DrawsTheImageUprightInGrey) {
  const auto image = pattern();
  platform::DrawTarget window(256, 288);
  ASSERT_EQ(SPXShowFingerData(&window, image.data()), 0);
  for (int y = 0; y < 288; ++y)
    for (int x = 0; x < 256; ++x) ASSERT_EQ(window.pixel(x, y), grey(image[y * 256 + x])) << x << "," << y;
  const auto palette = window.palette();
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(palette[0], 0u);
  EXPECT_EQ(palette[128], grey(128));
  EXPECT_EQ(palette[255], 0xFFFFFFu);
}

TEST(ShowFingerData, StretchesOverTheWholeWindow) {
  const auto image = pattern();
  platform::DrawTarget window(128, 576);
  ASSERT_EQ(SPXShowFingerData(&window, image.data()), 0);
  for (int y = 0; y < 576; y += 5)
    for (int x = 0; x < 128; x += 3) ASSERT_EQ(window.pixel(x, y), grey(image[(y / 2) * 256 + x * 2])) << x << "," << y;
}

TEST(ShowFingerData, FailsWith21WhenTheWindowIsGone) {
  int boxes = 0;
  platform::setMessageBoxHook([&](const std::string&, const std::string&, unsigned) {
    ++boxes;
    return platform::kIdOk;
  });
  const auto image = pattern();
  platform::DrawTarget window(256, 288);
  window.close();
  EXPECT_EQ(SPXShowFingerData(&window, image.data()), 21);
  EXPECT_EQ(window.pixel(10, 10), 0u);
  EXPECT_EQ(SPXShowFingerData(nullptr, image.data()), 21);
  platform::DrawTarget open(4, 4);
  EXPECT_EQ(SPXShowFingerData(&open, nullptr), 21);
  EXPECT_EQ(boxes, 0);  // the warning boxes belong to bad bitmaps, not to a missing window
  platform::setMessageBoxHook(nullptr);
}

TEST(MessageBoxHook, TakesTheBoxAndItsAnswer) {
  std::string text, caption;
  unsigned type = 99;
  auto previous = platform::setMessageBoxHook([&](const std::string& t, const std::string& c, unsigned ty) {
    text = t, caption = c, type = ty;
    return 7;
  });
  EXPECT_FALSE(previous);
  EXPECT_EQ(platform::messageBox("Error alloc memory!", "ErrorMessage", platform::kMbIconWarning), 7);
  EXPECT_EQ(text, "Error alloc memory!");
  EXPECT_EQ(caption, "ErrorMessage");
  EXPECT_EQ(type, platform::kMbIconWarning);
  platform::setMessageBoxHook(nullptr);
  EXPECT_EQ(platform::messageBox("x", "y", 0), platform::kIdOk);
}

}  // namespace
