// Finger images to and from the simulated module on each link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sensorport/sim_link.h"

namespace {

using sptest::kAddress;
using Bytes = std::vector<unsigned char>;

class Images : public sptest::LinkTest {
 protected:
  Bytes capture(const std::string& finger) {
    EXPECT_TRUE(link_.sim.ok("place " + finger));
    EXPECT_EQ(SPXGetImage(link_.handle, kAddress), 0);
    link_.sim.ok("lift");
    Bytes image(SPX_IMAGE_BYTES + 64, 0xAB);
    int length = 0;
    EXPECT_EQ(SPXUpImage(link_.handle, kAddress, image.data(), &length), 0);
    EXPECT_EQ(length, SPX_IMAGE_BYTES);
    for (size_t i = SPX_IMAGE_BYTES; i < image.size(); ++i) EXPECT_EQ(image[i], 0xAB);
    image.resize(SPX_IMAGE_BYTES);
    return image;
  }
};

TEST_P(Images, UploadedImageIsAFingerImage) {
  const Bytes image = capture("hana");
  EXPECT_GT(SPXImgQuality(image.data()), 0);
  if (link_.serial()) {
    for (unsigned char p : image) ASSERT_EQ(p & 0x0F, 0) << "serial images carry 4 bits a pixel";
  }
}

TEST_P(Images, BmpRoundTripDownloadsTheImageUpright) {
  testsupport::TempDir dir;
  const Bytes image = capture("ivan");
  const std::string path = dir.path("f.bmp");
  ASSERT_EQ(SPXImgData2BMP(image.data(), path.c_str()), 0);
  Bytes fromFile(SPX_IMAGE_BYTES);
  int length = 0;
  ASSERT_EQ(SPXGetImgDataFromBMP(0, path.c_str(), fromFile.data(), &length), 0);
  ASSERT_EQ(SPXDownImage(link_.handle, kAddress, fromFile.data(), length), 0);
  Bytes back(SPX_IMAGE_BYTES);
  ASSERT_EQ(SPXUpImage(link_.handle, kAddress, back.data(), &length), 0);
  EXPECT_TRUE(back == image) << "the module holds the image in its first orientation";
}

TEST_P(Images, DownloadedImageGivesTheFingersFeatures) {
  ASSERT_EQ(link_.enrol("judy", 40), 0);
  testsupport::TempDir dir;
  const Bytes image = capture("judy");
  ASSERT_EQ(SPXImgData2BMP(image.data(), dir.path("j.bmp").c_str()), 0);
  ASSERT_EQ(SPXEmpty(link_.handle, kAddress), 0);
  ASSERT_EQ(link_.enrol("judy", 41), 0);
  Bytes fromFile(SPX_IMAGE_BYTES);
  int length = 0;
  ASSERT_EQ(SPXGetImgDataFromBMP(0, dir.path("j.bmp").c_str(), fromFile.data(), &length), 0);
  ASSERT_EQ(SPXDownImage(link_.handle, kAddress, fromFile.data(), length), 0);
  ASSERT_EQ(SPXGenChar(link_.handle, kAddress, 1), 0);
  int page = -1, score = 0;
  EXPECT_EQ(SPXSearch(link_.handle, kAddress, 1, 0, 1000, &page, &score), 0);
  EXPECT_EQ(page, 41);
}

TEST_P(Images, UniformImageIsRefusedByFeatureExtraction) {
  const Bytes grey(SPX_IMAGE_BYTES, 0x80);
  EXPECT_EQ(SPXImgQuality(grey.data()), 0);
  ASSERT_EQ(SPXDownImage(link_.handle, kAddress, grey.data(), SPX_IMAGE_BYTES), 0);
  EXPECT_NE(SPXGenChar(link_.handle, kAddress, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, Images, ::testing::Values(SPX_LINK_USB, SPX_LINK_SERIAL, SPX_LINK_UDISK),
                         sptest::linkParamName);

}  // namespace
