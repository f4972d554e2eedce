// The module link: framing, send and receive dispatch by link type, and the link exports.
#include "sensorport/link.h"

#include <cstring>
#include <new>

#include "sensorport/codes.h"
#include "sensorport/link_internal.h"
#include "sensorport/sensorport.h"

namespace sensorport {

namespace {

int g_charLen = 512;

// The packet-size code is used modulo 32; codes past 26 shift the size out of 32 bits.
int32_t PacketSizeFromCode(int code) { return static_cast<int32_t>(32u << (static_cast<unsigned>(code) & 31u)); }

// A packet's start code 0xEF 0x01 and its four address bytes, high byte first.
void PutPacketHeader(uint8_t* out, uint32_t address) {
  out[0] = 0xEF;
  out[1] = 0x01;
  out[2] = static_cast<uint8_t>(address >> 24);
  out[3] = static_cast<uint8_t>(address >> 16);
  out[4] = static_cast<uint8_t>(address >> 8);
  out[5] = static_cast<uint8_t>(address);
}

// The 16-bit sum of a packet's bytes from offset 6 up to its last two, into those two.
void PutPacketSum(uint8_t* out, size_t total) {
  unsigned sum = 0;
  for (size_t i = 6; i < total - 2; ++i) sum += out[i];
  out[total - 2] = static_cast<uint8_t>((sum >> 8) & 0xFF);
  out[total - 1] = static_cast<uint8_t>(sum & 0xFF);
}

}  // namespace

bool IsValidHandle(const void* handle) { return handle != nullptr && handle != SPX_INVALID_HANDLE; }

int CharLen() { return g_charLen; }

void TraceSent(const uint8_t* packet, int n) { TestMsg(packet, n, "iSendData", 0); }
void TraceReceived(const uint8_t* packet, int n) { TestMsg(packet, n, "iGetData", 1); }

int BuildBodyBlock(uint8_t* out, int packetId, int payloadLength, const uint8_t* payload) {
  if (packetId != kPidCommand && packetId != kPidData && packetId != kPidLastData) return 0;
  if (payloadLength < 0 || payloadLength > kMaxPacket || !payload || !out) return 0;
  const int length = payloadLength + 2;
  out[0] = static_cast<uint8_t>(packetId);
  out[1] = static_cast<uint8_t>((length >> 8) & 0xFF);
  out[2] = static_cast<uint8_t>(length & 0xFF);
  std::memcpy(out + 3, payload, static_cast<size_t>(payloadLength));
  out[payloadLength + 3] = 0;
  out[payloadLength + 4] = 0;
  return payloadLength + 5;
}

int FramePacket(uint32_t address, const uint8_t* body, int bodyLength, uint8_t* out, size_t outCapacity) {
  if (!body || !out || bodyLength < 5 || bodyLength > kMaxBodyBlock) return 0;
  const int total = bodyLength + 6;
  if (static_cast<size_t>(total) > outCapacity) return 0;
  PutPacketHeader(out, address);
  std::memcpy(out + 6, body, static_cast<size_t>(bodyLength - 2));
  PutPacketSum(out, static_cast<size_t>(total));
  return total;
}

int FramePacketData(uint32_t address, int packetId, const uint8_t* data, int n, uint8_t* out, size_t outCapacity) {
  if (!out || n < 0 || (n > 0 && !data) || n + 2 > 0xFFFF) return 0;
  const size_t total = static_cast<size_t>(n) + 11;
  if (total > outCapacity) return 0;
  PutPacketHeader(out, address);
  out[6] = static_cast<uint8_t>(packetId);
  out[7] = static_cast<uint8_t>(((n + 2) >> 8) & 0xFF);
  out[8] = static_cast<uint8_t>((n + 2) & 0xFF);
  if (n > 0) std::memcpy(out + 9, data, static_cast<size_t>(n));
  PutPacketSum(out, total);
  return static_cast<int>(total);
}

bool CopyReplyBody(const uint8_t* packet, int received, uint8_t* replyBody, size_t replyCapacity) {
  if (!packet || !replyBody || received < 9) return false;
  if (packet[0] != 0xEF || packet[1] != 0x01) return false;
  const int length = (packet[7] << 8) | packet[8];
  const int bodyBytes = length + 1;
  // A length the bytes received cannot hold, or one without room for its own fields (an
  // acknowledge carries at least its confirmation code), is no reply.
  if (length < (packet[6] == kPidAck ? 3 : 2) || 6 + bodyBytes > received ||
      static_cast<size_t>(bodyBytes) > replyCapacity)
    return false;
  std::memcpy(replyBody, packet + 6, static_cast<size_t>(bodyBytes));
  return true;
}

bool SendPacket(DeviceLink* link, uint32_t address, const uint8_t* body, int bodyLength) {
  const int type = link ? link->linkType : -1;
  if (type == kLinkUsb) return UsbSendPacket(link, address, body, bodyLength);
  if (type == kLinkSerial) return SerialSendPacket(link, address, body, bodyLength);
  return UDiskSendPacket(link, address, body, bodyLength);
}

bool ReceivePacket(DeviceLink* link, uint8_t* replyBody, size_t replyCapacity, int expectedLength, unsigned waitMs) {
  if (!replyBody || replyCapacity == 0) return false;
  const int type = link ? link->linkType : -1;
  if (type == kLinkSerial) return SerialReceivePacket(link, replyBody, replyCapacity, waitMs);
  // The capture wait is the serial link's; on USB and UDisk the read itself waits for the module.
  const unsigned wait = waitMs == kCaptureWait ? 1 : waitMs;
  if (type == kLinkUsb) return UsbReceivePacket(link, replyBody, replyCapacity, expectedLength, wait);
  return UDiskReceivePacket(link, replyBody, replyCapacity, expectedLength, wait);
}

int GetAckCode(int expectedId, const uint8_t* replyBody) {
  if (!replyBody || replyBody[0] != expectedId) return kResultBadReply;
  return replyBody[0] == kPidAck ? replyBody[3] : 0;
}

}  // namespace sensorport

using namespace sensorport;

namespace {
// Results of the link exports.
constexpr int kLinkFailed = -1;  // bad link type or argument, or the device did not open
constexpr int kLinkNotOpen = 1;  // SPXCloseDeviceEx of an invalid handle
}  // namespace

extern "C" {

SPX_API int SPXGetUSBDevNum(int* count) {
  const int n = CountUsbDevices();
  if (count) *count = n;
  return 0;
}

SPX_API int SPXGetUDiskNum(int* count) {
  const int n = CountUDiskDevices();
  if (count) *count = n;
  return 0;
}

SPX_API int SPXOpenDeviceEx(SPXHandle* out, int linkType, int comPort, int baudMultiplier, int packetSizeCode,
                            int deviceIndex) {
  if (linkType != kLinkUsb && linkType != kLinkSerial && linkType != kLinkUDisk) return kLinkFailed;
  DeviceLink* link = new (std::nothrow) DeviceLink;
  if (!link) return kLinkFailed;
  link->linkType = linkType;
  link->packetSize = PacketSizeFromCode(packetSizeCode);
  bool opened = false;
  if (linkType == kLinkUsb) opened = OpenUsb(link, deviceIndex);
  if (linkType == kLinkSerial) opened = OpenSerial(link, comPort, baudMultiplier);
  if (linkType == kLinkUDisk) opened = OpenUDisk(link, deviceIndex);
  if (!opened) {
    delete link;
    return kLinkFailed;
  }
  if (out) {
    *out = link;
  } else {
    SPXCloseDeviceEx(link);
  }
  return 0;
}

SPX_API int SPXCloseDeviceEx(SPXHandle handle) {
  DeviceLink* link = AsLink(handle);
  if (!link) return kLinkNotOpen;
  switch (link->linkType) {
    case kLinkUsb:
      CloseUsb(link);
      break;
    case kLinkSerial:
      CloseSerial(link);
      break;
    case kLinkUDisk:
      CloseUDisk(link);
      break;
    default:
      return kLinkFailed;
  }
  delete link;
  return 0;
}

SPX_API int KTSetPackSize(SPXHandle handle, int packetSizeCode) {
  DeviceLink* link = AsLink(handle);
  if (!link) return kLinkFailed;
  link->packetSize = PacketSizeFromCode(packetSizeCode);
  return 0;
}

SPX_API int SPXAutoOpen(SPXHandle* handle, int* linkTypeOut, unsigned int address, SPXPassword password,
                        int verifyPassword) {
  if (!handle) return kLinkFailed;
  SPXCloseDeviceEx(*handle);
  *handle = nullptr;
  int usbCount = 0, udiskCount = 0;
  SPXGetUSBDevNum(&usbCount);
  SPXGetUDiskNum(&udiskCount);

  // Each attempt checks the caller's password afresh: the check overwrites its own copy.
  auto attempt = [&](int type, int baudMultiplier) {
    SPXHandle link = nullptr;
    if (SPXOpenDeviceEx(&link, type, 1, baudMultiplier, 2, 0) != 0) return false;
    if (verifyPassword) {
      SPXPassword copy = password;
      if (SPXVfyPwd(link, address, copy.bytes) != 0) {
        SPXCloseDeviceEx(link);
        return false;
      }
    }
    *handle = link;
    if (linkTypeOut) *linkTypeOut = type;
    return true;
  };

  if (usbCount > 0 && attempt(kLinkUsb, 0)) return 0;
  if (udiskCount > 0 && attempt(kLinkUDisk, 0)) return 0;
  for (int multiplier : {6, 12, 4, 2, 1})
    if (attempt(kLinkSerial, multiplier)) return 0;
  return kLinkFailed;
}

SPX_API int SPXSetCharLen(int length) {
  g_charLen = length;
  return 0;
}

SPX_API int SPXGetCharLen(int* length) {
  if (length) *length = g_charLen;
  return 0;
}

}  // extern "C"
