// Short and oversized answers on USB and UDisk, given by the simulator in place of the firmware's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sensorport/sim_link.h"

namespace {

using sptest::kAddress;
using Bytes = std::vector<unsigned char>;

std::string hex(const Bytes& b) {
  std::string s;
  char two[3];
  for (unsigned char c : b) {
    std::snprintf(two, sizeof two, "%02x", c);
    s += two;
  }
  return s;
}

Bytes ackPacket(const Bytes& payload, int lengthField = -1) {
  const int length = lengthField >= 0 ? lengthField : static_cast<int>(payload.size()) + 2;
  const auto hi = static_cast<unsigned char>(length >> 8), lo = static_cast<unsigned char>(length);
  Bytes p = {0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, hi, lo};
  p.insert(p.end(), payload.begin(), payload.end());
  unsigned sum = 0;
  for (size_t i = 6; i < p.size(); ++i) sum += p[i];
  p.push_back(static_cast<unsigned char>(sum >> 8));
  p.push_back(static_cast<unsigned char>(sum));
  return p;
}

class RawBounds : public sptest::LinkTest {
 protected:
  bool replyNext(const Bytes& b) { return link_.sim.ok("reply-next " + hex(b)); }
  int failed() const { return link_.type == SPX_LINK_USB ? 16 : 1; }
};

TEST_P(RawBounds, ShortTemplateUploadIsNoSuccess) {
  ASSERT_TRUE(replyNext(Bytes(100, 0x21)));
  Bytes out(2048, 0xAB);
  int length = -1;
  EXPECT_EQ(SPXUpChar(link_.handle, kAddress, 1, out.data(), &length), failed());
  EXPECT_TRUE(std::all_of(out.begin() + 512, out.end(), [](unsigned char c) { return c == 0xAB; }));
}

TEST_P(RawBounds, ShortInformationPageIsNoSuccess) {
  ASSERT_TRUE(replyNext(Bytes(200, 0x21)));
  Bytes out(600, 0xAB);
  EXPECT_EQ(SPXReadInfPage(link_.handle, kAddress, out.data()), failed());
}

TEST_P(RawBounds, ShortImageUploadIsNoSuccess) {
  ASSERT_TRUE(replyNext(Bytes(4000, 0x44)));
  Bytes image(SPX_IMAGE_BYTES + 64, 0xAB);
  int length = 0;
  EXPECT_EQ(SPXUpImage(link_.handle, kAddress, image.data(), &length), failed());
  EXPECT_TRUE(std::all_of(image.begin() + SPX_IMAGE_BYTES, image.end(), [](unsigned char c) { return c == 0xAB; }));
}

TEST_P(RawBounds, AcknowledgeClaimingMoreThanItHoldsIsNoReply) {
  Bytes payload(40, 0x5C);
  payload[0] = 0;
  ASSERT_TRUE(replyNext(ackPacket(payload, 1000)));
  Bytes out(1100, 0xAB);
  EXPECT_EQ(SPXGetRandomData(link_.handle, kAddress, out.data()), -2);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](unsigned char c) { return c == 0xAB; }));
}

TEST_P(RawBounds, RandomDataTakesWhatTheAcknowledgeCarries) {
  Bytes payload(41, 0x5C);
  payload[0] = 0;
  ASSERT_TRUE(replyNext(ackPacket(payload)));
  Bytes out(400, 0xAB);
  EXPECT_EQ(SPXGetRandomData(link_.handle, kAddress, out.data()), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0x5C), 40);
  EXPECT_EQ(out[40], 0xAB);
}

INSTANTIATE_TEST_SUITE_P(Links, RawBounds, ::testing::Values(SPX_LINK_USB, SPX_LINK_UDISK), sptest::linkParamName);

}  // namespace
