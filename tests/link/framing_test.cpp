// Packet framing, acknowledge codes and the exports that need no module.
#include <gtest/gtest.h>

#include <vector>

#include "sensorport/link.h"
#include "sensorport/sensorport.h"

using namespace sensorport;

namespace {

unsigned SumOf(const uint8_t* p, int from, int to) {
  unsigned s = 0;
  for (int i = from; i < to; ++i) s += p[i];
  return s & 0xFFFF;
}

TEST(BuildBodyBlock, AcceptsOnlyItsPacketIdsAndLengths) {
  const std::vector<uint8_t> payload(400, 0x5A);
  struct Case {
    int packetId;
    int length;
    bool withPayload;
    int expected;
  } cases[] = {
      {1, 0, true, 5}, {1, 2, true, 7}, {2, 350, true, 355}, {8, 128, true, 133}, {7, 2, true, 0},
      {0, 2, true, 0}, {3, 2, true, 0}, {1, 351, true, 0},   {1, -1, true, 0},    {1, 2, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(420, 0xCC);
    int n = BuildBodyBlock(out.data(), c.packetId, c.length, c.withPayload ? payload.data() : nullptr);
    EXPECT_EQ(n, c.expected) << "id " << c.packetId << " length " << c.length;
    if (n == 0) continue;
    EXPECT_EQ(out[0], c.packetId);
    EXPECT_EQ((out[1] << 8) | out[2], c.length + 2);
    EXPECT_EQ(out[3 + c.length], 0);
    EXPECT_EQ(out[4 + c.length], 0);
    EXPECT_EQ(out[5 + c.length], 0xCC) << "wrote past the body block";
  }
}

TEST(FramePacket, WritesHeaderAddressBodyAndSum) {
  const uint8_t payload[] = {0x13, 0x01, 0x02, 0x03, 0x04};
  uint8_t body[16];
  int bodyLength = BuildBodyBlock(body, kPidCommand, 5, payload);
  ASSERT_EQ(bodyLength, 10);
  uint8_t packet[64];
  int n = FramePacket(0x12345678, body, bodyLength, packet, sizeof packet);
  ASSERT_EQ(n, 16);
  const uint8_t head[] = {0xEF, 0x01, 0x12, 0x34, 0x56, 0x78, 0x01, 0x00, 0x07, 0x13, 0x01, 0x02, 0x03, 0x04};
  for (size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(packet[i], head[i]) << "byte " << i;
  unsigned sum = SumOf(packet, 6, 14);
  EXPECT_EQ(packet[14], sum >> 8);
  EXPECT_EQ(packet[15], sum & 0xFF);
}

TEST(FramePacket, SumWrapsAtSixteenBits) {
  std::vector<uint8_t> payload(339, 0xFF);
  std::vector<uint8_t> body(400);
  int bodyLength = BuildBodyBlock(body.data(), kPidData, 339, payload.data());
  uint8_t packet[kMaxPacket];
  int n = FramePacket(0xFFFFFFFF, body.data(), bodyLength, packet, sizeof packet);
  ASSERT_EQ(n, kMaxPacket);
  unsigned sum = (0x02 + 0x01 + 0x55 + 339u * 0xFF) & 0xFFFF;
  EXPECT_EQ((packet[n - 2] << 8) | packet[n - 1], static_cast<int>(sum));
}

TEST(FramePacket, RefusesOversizedOrMissingInput) {
  std::vector<uint8_t> body(400, 0);
  std::vector<uint8_t> out(400);
  EXPECT_EQ(FramePacket(0, body.data(), kMaxBodyBlock + 1, out.data(), out.size()), 0);
  EXPECT_EQ(FramePacket(0, nullptr, 10, out.data(), out.size()), 0);
  EXPECT_EQ(FramePacket(0, body.data(), 10, nullptr, 0), 0);
  EXPECT_EQ(FramePacket(0, body.data(), 10, out.data(), 15), 0) << "output one byte short";
  EXPECT_EQ(FramePacket(0, body.data(), 10, out.data(), 16), 16);
}

TEST(FramePacketData, FramesAWholeChunk) {
  std::vector<uint8_t> data(4096);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> out(4096 + 11);
  int n = FramePacketData(0xFFFFFFFF, kPidLastData, data.data(), 4096, out.data(), out.size());
  ASSERT_EQ(n, 4096 + 11);
  EXPECT_EQ(out[6], kPidLastData);
  EXPECT_EQ((out[7] << 8) | out[8], 4098);
  EXPECT_EQ(out[9 + 100], data[100]);
  EXPECT_EQ((out[n - 2] << 8) | out[n - 1], static_cast<int>(SumOf(out.data(), 6, n - 2)));
  EXPECT_EQ(FramePacketData(0xFFFFFFFF, kPidData, data.data(), 4096, out.data(), out.size() - 1), 0);
}

TEST(GetAckCode, ReadsTheConfirmationCodeOfAnAcknowledge) {
  const uint8_t ack[] = {7, 0, 3, 19};
  const uint8_t data[] = {2, 0, 3, 19};
  EXPECT_EQ(GetAckCode(7, ack), 19);
  EXPECT_EQ(GetAckCode(2, data), 0);
  EXPECT_EQ(GetAckCode(7, data), -3);
  EXPECT_EQ(GetAckCode(8, ack), -3);
  EXPECT_EQ(GetAckCode(7, nullptr), -3);
}

TEST(LinkExports, InvalidHandlesAndLinkTypes) {
  EXPECT_EQ(SPXCloseDeviceEx(nullptr), 1);
  EXPECT_EQ(SPXCloseDeviceEx(SPX_INVALID_HANDLE), 1);
  EXPECT_EQ(KTSetPackSize(nullptr, 2), -1);
  EXPECT_EQ(KTSetPackSize(SPX_INVALID_HANDLE, 2), -1);
  SPXHandle h = nullptr;
  EXPECT_EQ(SPXOpenDeviceEx(&h, 3, 1, 6, 2, 0), -1);
  EXPECT_EQ(SPXOpenDeviceEx(&h, -1, 1, 6, 2, 0), -1);
  EXPECT_EQ(h, nullptr);
  // A record of an unknown link type is refused and left to its owner.
  DeviceLink odd;
  odd.linkType = 5;
  EXPECT_EQ(SPXCloseDeviceEx(&odd), -1);
}

TEST(LinkExports, CharLenIsLibraryWide) {
  int n = 0;
  EXPECT_EQ(SPXGetCharLen(&n), 0);
  EXPECT_EQ(n, 512);
  EXPECT_EQ(SPXSetCharLen(1024), 0);
  EXPECT_EQ(SPXGetCharLen(&n), 0);
  EXPECT_EQ(n, 1024);
  EXPECT_EQ(CharLen(), 1024);
  SPXSetCharLen(512);
}

}  // namespace
