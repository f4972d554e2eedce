// The module link over real pseudo-terminals and sockets, against the module simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/tracepresenter.h"
#include "sensorport/link.h"
#include "sensorport/sensorport.h"
#include "tests/support/modsim_fixture.h"

using namespace sensorport;
using testsupport::Modsim;
using testsupport::ModsimLinks;
using testsupport::TempMachine;

namespace {

constexpr uint32_t kAddress = 0xFFFFFFFF;
constexpr int kCom = 2;

struct Link {
  SPXHandle handle = nullptr;
  ~Link() {
    if (handle) SPXCloseDeviceEx(handle);
  }
  DeviceLink* get() const { return AsLink(handle); }
};

int Verify(SPXHandle h, std::array<uint8_t, 4> password = {{0, 0, 0, 0}}) {
  return SPXVfyPwd(h, kAddress, password.data());
}

// The password-check command as a body block.
int VerifyBody(uint8_t* body) {
  const uint8_t payload[] = {0x13, 0, 0, 0, 0};
  return BuildBodyBlock(body, kPidCommand, 5, payload);
}

struct LinkCase {
  const char* name;
  int type;
  int com;
};
const LinkCase kLinks[] = {{"usb", kLinkUsb, 0}, {"serial", kLinkSerial, kCom}, {"udisk", kLinkUDisk, 0}};

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim_.start()) << sim_.error(); }

  void Open(Link* link, int type, int packetCode = 2) {
    ASSERT_EQ(SPXOpenDeviceEx(&link->handle, type, kCom, 6, packetCode, 0), 0) << "link type " << type;
    ASSERT_NE(link->get(), nullptr);
  }

  TempMachine machine_;
  Modsim sim_{machine_, ModsimLinks().serial(kCom).usb().udisk()};
};

TEST_F(LinkTest, EachLinkOpensAndChecksThePassword) {
  int usb = -1, udisk = -1;
  EXPECT_EQ(SPXGetUSBDevNum(&usb), 0);
  EXPECT_EQ(SPXGetUDiskNum(&udisk), 0);
  EXPECT_EQ(usb, 1);
  EXPECT_EQ(udisk, 1);
  for (const LinkCase& c : kLinks) {
    Link link;
    Open(&link, c.type);
    EXPECT_EQ(link.get()->linkType, c.type);
    EXPECT_EQ(link.get()->packetSize, 128);
    EXPECT_EQ(Verify(link.handle), 0) << c.name;
    EXPECT_EQ(Verify(link.handle, {{1, 2, 3, 4}}), 19) << c.name;
    std::array<uint8_t, 4> password{{9, 9, 9, 9}};
    SPXVfyPwd(link.handle, kAddress, password.data());
    EXPECT_EQ(password[0], 0) << "the check clears the first password byte after a reply";
    EXPECT_EQ(SPXCloseDeviceEx(link.handle), 0);
    link.handle = nullptr;
  }
}

TEST_F(LinkTest, FailedOpensHandNothingOut) {
  struct Case {
    const char* what;
    int type, com, baud, index;
  } cases[] = {
      {"USB index equal to the count", kLinkUsb, 0, 6, 1},
      {"negative USB index", kLinkUsb, 0, 6, -1},
      {"serial port 0", kLinkSerial, 0, 6, 0},
      {"serial port 17", kLinkSerial, 17, 6, 0},
      {"serial port without a device", kLinkSerial, 5, 6, 0},
      {"baud multiplier 0", kLinkSerial, kCom, 0, 0},
      {"UDisk index equal to the count", kLinkUDisk, 0, 6, 1},
      {"link type 3", 3, kCom, 6, 0},
  };
  for (const Case& c : cases) {
    SPXHandle h = nullptr;
    EXPECT_EQ(SPXOpenDeviceEx(&h, c.type, c.com, c.baud, 2, c.index), -1) << c.what;
    EXPECT_EQ(h, nullptr) << c.what;
  }
  Link first;
  Open(&first, kLinkSerial);
  SPXHandle second = nullptr;
  EXPECT_EQ(SPXOpenDeviceEx(&second, kLinkSerial, kCom, 6, 2, 0), -1) << "a COM port is not shared";
}

TEST_F(LinkTest, PacketSizeCodes) {
  Link link;
  Open(&link, kLinkSerial, 3);
  EXPECT_EQ(link.get()->packetSize, 256);
  struct {
    int code, size;
  } cases[] = {{0, 32}, {1, 64}, {2, 128}, {3, 256}, {33, 64}};
  for (const auto& c : cases) {
    EXPECT_EQ(KTSetPackSize(link.handle, c.code), 0);
    EXPECT_EQ(link.get()->packetSize, c.size) << "code " << c.code;
  }
  EXPECT_EQ(Verify(link.handle), 0) << "no module command is needed for the packet size";
}

TEST_F(LinkTest, AlteredReplyByteIsRefusedOnSerialOnly) {
  // The module's acknowledge code 0 arrives as 1 with the old sum: serial checks the sum.
  for (const LinkCase& c : kLinks) {
    Link link;
    Open(&link, c.type);
    ASSERT_TRUE(sim_.ok("corrupt-next"));
    EXPECT_EQ(Verify(link.handle), c.type == kLinkSerial ? -2 : 1) << c.name;
    EXPECT_EQ(Verify(link.handle), 0) << c.name << ": only one reply was altered";
  }
}

TEST_F(LinkTest, SerialReplySumIsComparedInBothBytes) {
  // An acknowledge with code 0 and two data bytes; its bytes from offset 6 add up to 0x0184.
  struct Case {
    const char* sum;
    bool accepted;
  } cases[] = {
      {"0184", true},  {"0284", false},  // the low byte right, the high byte one off
      {"0084", false},                   // the low byte right, the high byte missing
      {"8184", false}, {"0185", false},  // the high byte right, the low byte one off
  };
  Link link;
  Open(&link, kLinkSerial);
  for (const Case& c : cases) {
    ASSERT_TRUE(sim_.ok(std::string("reply-next EF01FFFFFFFF 07 0005 00 AB CD ") + c.sum)) << c.sum;
    uint8_t body[16];
    ASSERT_TRUE(SendPacket(link.get(), kAddress, body, VerifyBody(body))) << c.sum;
    uint8_t reply[64] = {};
    EXPECT_EQ(ReceivePacket(link.get(), reply, sizeof reply, 64, 1000), c.accepted) << c.sum;
    if (c.accepted) EXPECT_EQ(reply[4], 0xAB) << c.sum;
  }
}

TEST_F(LinkTest, SerialHeaderIsFoundAfterNoise) {
  Link link;
  Open(&link, kLinkSerial);
  // Noise, then an acknowledge with code 0 and two data bytes.
  ASSERT_TRUE(sim_.ok("reply-next 00 13 EF 55 EF01FFFFFFFF 07 0005 00 AB CD 0184"));
  uint8_t body[16];
  ASSERT_TRUE(SendPacket(link.get(), kAddress, body, VerifyBody(body)));
  uint8_t reply[64] = {};
  ASSERT_TRUE(ReceivePacket(link.get(), reply, sizeof reply, 64, 1000));
  EXPECT_EQ(GetAckCode(kPidAck, reply), 0);
  EXPECT_EQ(reply[4], 0xAB);
  EXPECT_EQ(reply[5], 0xCD);
}

// The port is read in bursts, not a byte at a time: a burst holding noise, a reply and the start
// of the next one gives each reply whole, and no byte of the second is lost to the first.
TEST_F(LinkTest, SerialRepliesInOneBurstAreReadOneAfterTheOther) {
  Link link;
  Open(&link, kLinkSerial);
  ASSERT_TRUE(sim_.ok("reply-next EF 13 EF EF01FFFFFFFF 07 0005 00 AB CD 0184 EF01FFFFFFFF 07 0005 00 12 34 0052"));
  uint8_t body[16];
  ASSERT_TRUE(SendPacket(link.get(), kAddress, body, VerifyBody(body)));
  uint8_t first[64] = {};
  ASSERT_TRUE(ReceivePacket(link.get(), first, sizeof first, 64, 1000));
  EXPECT_EQ(first[4], 0xAB);
  EXPECT_EQ(first[5], 0xCD);
  uint8_t second[64] = {};
  ASSERT_TRUE(ReceivePacket(link.get(), second, sizeof second, 64, 1000));
  EXPECT_EQ(GetAckCode(kPidAck, second), 0);
  EXPECT_EQ(second[4], 0x12);
  EXPECT_EQ(second[5], 0x34);
  uint8_t none[64] = {};
  EXPECT_FALSE(ReceivePacket(link.get(), none, sizeof none, 64, 300)) << "nothing is left over";
}

TEST_F(LinkTest, AnnouncedLengthOverThePacketLimitFailsAtOnce) {
  Link link;
  Open(&link, kLinkSerial);
  // Length 0x0200: 9 + 512 bytes, more than a packet may hold.
  ASSERT_TRUE(sim_.ok("reply-next EF01FFFFFFFF 07 0200 00 00 00 00"));
  uint8_t body[16];
  ASSERT_TRUE(SendPacket(link.get(), kAddress, body, VerifyBody(body)));
  uint8_t reply[kMaxPacket] = {};
  uint64_t start = platform::tickCount64();
  EXPECT_FALSE(ReceivePacket(link.get(), reply, sizeof reply, 64, 4000));
  EXPECT_LT(platform::tickCount64() - start, 2000u) << "the receive must not wait for the bytes";
}

TEST_F(LinkTest, ModuleStoppingMidPacketEndsTheReceiveAfterTheWait) {
  Link link;
  Open(&link, kLinkSerial);
  ASSERT_TRUE(sim_.ok("stall-next"));
  uint64_t start = platform::tickCount64();
  EXPECT_EQ(Verify(link.handle), -2);
  uint64_t took = platform::tickCount64() - start;
  EXPECT_GE(took, 1000u) << "the password check waits 1000 ms";
  EXPECT_LT(took, 4000u);
  EXPECT_EQ(Verify(link.handle), 0) << "the next exchange is whole again";
}

TEST_F(LinkTest, ImpossibleLengthsFromTheModuleAreFailedReceives) {
  // Each reply claims more than it carries or more than the caller's buffer holds.
  struct Case {
    const char* what;
    const char* reply;
    size_t capacity;
    bool accepted;
  } cases[] = {
      {"length past the bytes sent", "EF01FFFFFFFF 07 03F0 00 0000", 256, false},
      {"length below its own fields", "EF01FFFFFFFF 07 0001 00 0000", 256, false},
      {"an acknowledge without its code", "EF01FFFFFFFF 07 0002 0009", 256, false},
      {"body larger than the reply buffer", "EF01FFFFFFFF 07 0014 00 000102030405060708090A0B0C0D0E0F10 0000", 8,
       false},
      {"the same body in a buffer that holds it", "EF01FFFFFFFF 07 0014 00 000102030405060708090A0B0C0D0E0F10 0000", 32,
       true},
      {"no header", "EE01FFFFFFFF 07 0003 00 000A", 256, false},
  };
  for (int type : {kLinkUsb, kLinkUDisk}) {
    Link link;
    Open(&link, type);
    for (const Case& c : cases) {
      ASSERT_TRUE(sim_.ok(std::string("reply-next ") + c.reply));
      uint8_t body[16];
      ASSERT_TRUE(SendPacket(link.get(), kAddress, body, VerifyBody(body)));
      std::vector<uint8_t> reply(c.capacity + 64, 0xCC);
      EXPECT_EQ(ReceivePacket(link.get(), reply.data(), c.capacity, 64, 2000), c.accepted)
          << c.what << " on link type " << type;
      EXPECT_EQ(reply[c.capacity], 0xCC) << c.what << ": wrote past the buffer";
    }
  }
  Link serial;
  Open(&serial, kLinkSerial);
  // A whole, well-summed acknowledge that has no confirmation code is no reply either.
  ASSERT_TRUE(sim_.ok("reply-next EF01FFFFFFFF 07 0002 0009"));
  EXPECT_EQ(Verify(serial.handle), -2);
  ASSERT_TRUE(sim_.ok("reply-next EF01FFFFFFFF 07 0014 00 000102030405060708090A0B0C0D0E0F10 00A3"));
  uint8_t body[16];
  ASSERT_TRUE(SendPacket(serial.get(), kAddress, body, VerifyBody(body)));
  std::vector<uint8_t> reply(64, 0xCC);
  EXPECT_FALSE(ReceivePacket(serial.get(), reply.data(), 8, 64, 1000)) << "serial reply larger than the buffer";
  EXPECT_EQ(reply[8], 0xCC);
}

TEST_F(LinkTest, OneByteUDiskReadAsksForTwo) {
  Link link;
  Open(&link, kLinkUDisk);
  uint8_t body[16];
  ASSERT_TRUE(SendPacket(link.get(), kAddress, body, VerifyBody(body)));
  uint8_t first[4] = {0, 0xCC, 0xCC, 0xCC};
  int n = 1;
  ASSERT_EQ(UDiskScsiReceive(link.get(), first, &n, 2000), 0);
  EXPECT_EQ(n, 2) << "the request carried 2 bytes";
  EXPECT_EQ(first[0], 0xEF);
  EXPECT_EQ(first[1], 0xCC) << "the caller asked for one byte only";
  uint8_t rest[64] = {};
  n = sizeof rest;
  ASSERT_EQ(UDiskScsiReceive(link.get(), rest, &n, 2000), 0);
  EXPECT_EQ(n, 10) << "the 12-byte acknowledge less the two bytes taken";
  EXPECT_EQ(rest[0], 0xFF) << "the address follows the header";
}

TEST_F(LinkTest, UsbControlRequestCarriesTheTransferLength) {
  Link link;
  Open(&link, kLinkUsb);
  uint8_t body[16];
  ASSERT_TRUE(SendPacket(link.get(), kAddress, body, VerifyBody(body)));
  EXPECT_NE(sim_.control("status").find("usbcontrol=0:16"), std::string::npos) << "a command packet: byte 0 is 0";
  uint8_t reply[64];
  ASSERT_TRUE(ReceivePacket(link.get(), reply, sizeof reply, 64, 2000));
  EXPECT_NE(sim_.control("status").find("usbcontrol=1:64"), std::string::npos);
  std::vector<uint8_t> image(256 * 288, 0x80);
  EXPECT_EQ(UsbWriteImage(link.get(), image.data(), static_cast<int>(image.size())), 0);
  EXPECT_NE(sim_.control("status").find("usbcontrol=1:8192"), std::string::npos)
      << "73728 bytes give 8192 in the 16-bit length field";
}

TEST_F(LinkTest, CaptureWaitLetsTheReadWaitForTheModule) {
  // The capture wait becomes 1 ms for the USB control request; the answer takes 400 ms.
  ASSERT_TRUE(sim_.ok("delay 400"));
  for (int type : {kLinkUsb, kLinkUDisk}) {
    Link link;
    Open(&link, type);
    uint8_t body[16];
    ASSERT_TRUE(SendPacket(link.get(), kAddress, body, VerifyBody(body)));
    uint8_t reply[64] = {};
    uint64_t start = platform::tickCount64();
    ASSERT_TRUE(ReceivePacket(link.get(), reply, sizeof reply, 64, kCaptureWait)) << "link type " << type;
    EXPECT_GE(platform::tickCount64() - start, 350u);
    EXPECT_EQ(GetAckCode(kPidAck, reply), 0);
  }
}

TEST_F(LinkTest, PulledUsbModuleFailsTheControlRequestAndClosesTheHandles) {
  Link link;
  Open(&link, kLinkUsb);
  ASSERT_EQ(Verify(link.handle), 0);
  ASSERT_TRUE(sim_.ok("unplug"));
  int count = -1;
  SPXGetUSBDevNum(&count);
  EXPECT_EQ(count, 0) << "the device entry is gone";
  uint8_t data[8] = {};
  EXPECT_EQ(UsbRawWrite(link.get(), data, sizeof data, 500), -4);
  EXPECT_NE(link.get()->main, kNoHandle) << "only a failure before a command packet closes the handles";
  EXPECT_EQ(Verify(link.handle), -1);
  EXPECT_EQ(link.get()->main, kNoHandle);
  EXPECT_EQ(link.get()->outPipe, kNoHandle);
  EXPECT_EQ(link.get()->inPipe, kNoHandle);
  EXPECT_EQ(SPXCloseDeviceEx(link.handle), 0);
  link.handle = nullptr;

  ASSERT_TRUE(sim_.ok("plug"));
  SPXGetUSBDevNum(&count);
  EXPECT_EQ(count, 1);
  Link again;
  Open(&again, kLinkUsb);
  EXPECT_EQ(Verify(again.handle), 0);
}

std::string Hex(const std::vector<uint8_t>& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (uint8_t v : b) {
    s.push_back(digits[v >> 4]);
    s.push_back(digits[v & 15]);
  }
  return s;
}

TEST_F(LinkTest, RawReadsMoveWholeBlocksOnly) {
  std::vector<uint8_t> block(512);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 13 + 1);
  Link usb;
  Open(&usb, kLinkUsb);
  uint8_t body[16];
  ASSERT_TRUE(sim_.ok("reply-next " + Hex(block)));
  ASSERT_TRUE(SendPacket(usb.get(), kAddress, body, VerifyBody(body)));
  std::vector<uint8_t> got(512);
  EXPECT_EQ(UsbRawRead(usb.get(), got.data(), 512, 2000), 0);
  EXPECT_EQ(got, block);
  ASSERT_TRUE(sim_.ok("reply-next " + Hex(std::vector<uint8_t>(block.begin(), block.begin() + 100))));
  ASSERT_TRUE(SendPacket(usb.get(), kAddress, body, VerifyBody(body)));
  EXPECT_EQ(UsbRawRead(usb.get(), got.data(), 512, 2000), 16) << "a short block is a failed read";

  Link udisk;
  Open(&udisk, kLinkUDisk);
  ASSERT_TRUE(sim_.ok("reply-next " + Hex(block)));
  ASSERT_TRUE(SendPacket(udisk.get(), kAddress, body, VerifyBody(body)));
  std::fill(got.begin(), got.end(), 0);
  int n = 512;
  EXPECT_EQ(UDiskScsiReceive(udisk.get(), got.data(), &n, 2000), 0);
  EXPECT_EQ(n, 512);
  EXPECT_EQ(got, block);
}

TEST_F(LinkTest, UDiskImageReadNeedsBothHalvesWhole) {
  Link link;
  Open(&link, kLinkUDisk);
  ASSERT_TRUE(sim_.ok("place alice-index"));
  ASSERT_EQ(SPXGetImage(link.handle, kAddress), 0);
  const uint8_t upImage[] = {0x0A};
  uint8_t body[16];
  const int upLength = BuildBodyBlock(body, kPidCommand, 1, upImage);
  std::vector<uint8_t> pixels(256 * 288, 0);
  ASSERT_TRUE(SendPacket(link.get(), kAddress, body, upLength));
  EXPECT_EQ(UDiskReadImage(link.get(), pixels.data(), static_cast<int>(pixels.size())), 0);
  EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size())) << "the captured image";

  // Two short answers waiting (an unread acknowledge, then 1000 bytes): each half reads one.
  ASSERT_TRUE(SendPacket(link.get(), kAddress, body, VerifyBody(body)));
  ASSERT_TRUE(sim_.ok("reply-next " + Hex(std::vector<uint8_t>(1000, 0x55))));
  ASSERT_TRUE(SendPacket(link.get(), kAddress, body, BuildBodyBlock(body, kPidCommand, 1, upImage)));
  EXPECT_EQ(UDiskReadImage(link.get(), pixels.data(), static_cast<int>(pixels.size())), 1)
      << "halves that moved less than their size are no upload";
}

TEST_F(LinkTest, EachTransportTracesWhatItSentAndReceived) {
  std::vector<std::string> shown;
  platform::TracePresenter previous = platform::setTracePresenter(
      [&shown](const std::string&, const std::string& text) { shown.push_back(text.substr(0, text.find("\r\n"))); });
  SPXEnableTestMsg(1, 1);
  // The sent packet is traced at its framed length (16); the reply as the link read it: the
  // bytes received on serial, the whole expected length on USB, header plus length on UDisk.
  struct {
    int type;
    const char* received;
  } cases[] = {{kLinkSerial, "iGetData,长度=12"}, {kLinkUsb, "iGetData,长度=64"}, {kLinkUDisk, "iGetData,长度=12"}};
  for (const auto& c : cases) {
    Link link;
    Open(&link, c.type);
    shown.clear();
    EXPECT_EQ(Verify(link.handle), 0);
    ASSERT_EQ(shown.size(), 2u) << "link type " << c.type;
    EXPECT_EQ(shown[0], "iSendData,长度=16");
    EXPECT_EQ(shown[1], c.received) << "link type " << c.type;
  }
  SPXEnableTestMsg(0, 0);
  platform::setTracePresenter(previous);
}

TEST_F(LinkTest, RawTransfersCheckTheirArguments) {
  Link link;
  Open(&link, kLinkUsb);
  uint8_t data[8] = {};
  EXPECT_EQ(UsbRawWrite(link.get(), data, 0, 500), 7);
  EXPECT_EQ(UsbRawWrite(link.get(), data, 65537, 500), 7);
  EXPECT_EQ(UsbRawRead(link.get(), data, 0, 500), 7);
  EXPECT_EQ(UsbRawWrite(nullptr, data, 8, 500), 1);
  EXPECT_EQ(UDiskScsiSend(nullptr, data, 8, 500), 1);
  int n = 8;
  EXPECT_EQ(UDiskScsiReceive(nullptr, data, &n, 500), 1);
  EXPECT_FALSE(SendPacket(nullptr, kAddress, data, 8));
  EXPECT_FALSE(ReceivePacket(nullptr, data, sizeof data, 64, 100));
}

}  // namespace
