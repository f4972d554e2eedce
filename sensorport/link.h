// The module link inside sensorport: the DeviceLink record, packet framing, the senders and
// receivers of each link type and the raw transfers that the command layer builds on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sensorport/opcodes.h"
#include "sensorport/sensorport.h"

namespace sensorport {

// The link types of the exports (SPX_LINK_*).
enum LinkType : int32_t { kLinkUsb = SPX_LINK_USB, kLinkSerial = SPX_LINK_SERIAL, kLinkUDisk = SPX_LINK_UDISK };

// Platform device handles (platform/device.h); -1 when not open.
using DeviceHandle = intptr_t;
constexpr DeviceHandle kNoHandle = -1;

struct DeviceLink {
  int32_t linkType = kLinkUsb;
  int32_t packetSize = 128;          // serial data packet payload: 32 << packet-size code
  DeviceHandle main = kNoHandle;     // USB device interface, COM port, or UDisk device
  DeviceHandle outPipe = kNoHandle;  // USB only: "PIPE01"
  DeviceHandle inPipe = kNoHandle;   // USB only: "PIPE00"
};

// True for a usable handle value (not null, not -1).
bool IsValidHandle(const void* handle);
inline DeviceLink* AsLink(void* handle) { return IsValidHandle(handle) ? static_cast<DeviceLink*>(handle) : nullptr; }

constexpr int kMaxFramedPayload = 339;  // payload of a packet framed from a body block
constexpr int kMaxBodyBlock = 346;
constexpr int kMaxPacket = 350;  // framed packet, and a received serial packet
constexpr int kMaxExpectedLength = 1024;
constexpr unsigned kCaptureWait = 160000;
constexpr unsigned kAckWait = 8000;

// Packet ids: sensorport/opcodes.h.

// Library-wide CharLen (SPXSetCharLen / SPXGetCharLen), default 512.
int CharLen();

// [packet id, length hi, length lo, payload, 2 bytes for the sum]; returns payload + 5, or 0 when
// the packet id is not 1, 2 or 8, the length is outside 0..350 or the payload is missing.
// out must hold payloadLength + 5 bytes.
int BuildBodyBlock(uint8_t* out, int packetId, int payloadLength, const uint8_t* payload);

// Frames a body block into a complete packet; returns the packet length or 0 when refused.
int FramePacket(uint32_t address, const uint8_t* body, int bodyLength, uint8_t* out, size_t outCapacity);

// Frames n data bytes as a complete packet of n + 11 bytes (firmware chunks); returns its length.
int FramePacketData(uint32_t address, int packetId, const uint8_t* data, int n, uint8_t* out, size_t outCapacity);

// Sends a body block framed as a packet on the link. False when it did not go out.
bool SendPacket(DeviceLink* link, uint32_t address, const uint8_t* body, int bodyLength);

// Receives one reply into replyBody ([packet id, length (2), payload]); expectedLength is what
// USB and UDisk read in one transfer. A reply that does not fit replyCapacity is a failed receive.
bool ReceivePacket(DeviceLink* link, uint8_t* replyBody, size_t replyCapacity, int expectedLength, unsigned waitMs);

// -3 when the reply's packet id is not expectedId; the confirmation code for id 7; else 0.
int GetAckCode(int expectedId, const uint8_t* replyBody);

// Codes of the raw transfers: USB kRawOk, kRawFailed, kRawWriteTimeout, kRawBadLength,
// kRawReadFailed, kRawControlFailed; UDisk kRawOk or kRawFailed. They become the results of the
// commands that end with a raw transfer.
enum RawCode : int {
  kRawOk = 0,
  kRawFailed = 1,          // no device or pipe (UDisk: any failure)
  kRawWriteTimeout = 4,    // a pipe write kept failing
  kRawBadLength = 7,       // a length outside 1 .. the largest bulk transfer, or no buffer
  kRawReadFailed = 16,     // no data within the wait, or fewer bytes than asked
  kRawControlFailed = -4,  // the control request before the transfer failed
};

// Raw transfers (no packet framing).
// A USB read that moved fewer than n bytes (each half of an image) is a failed read (16), so that
// a short upload never counts as success; UDiskScsiReceive reports its count in *n instead.
int UsbRawWrite(DeviceLink* link, const uint8_t* data, int n, unsigned waitMs);
int UsbRawRead(DeviceLink* link, uint8_t* data, int n, unsigned waitMs);
int UsbReadImage(DeviceLink* link, uint8_t* image, int n);         // one control request, two reads
int UsbWriteImage(DeviceLink* link, const uint8_t* image, int n);  // one control request, four writes
int UDiskScsiSend(DeviceLink* link, const uint8_t* data, int n, unsigned waitMs);
int UDiskScsiReceive(DeviceLink* link, uint8_t* data, int* n, unsigned waitMs);  // *n: bytes moved
int UDiskReadImage(DeviceLink* link, uint8_t* image, int n);
int UDiskWriteImage(DeviceLink* link, const uint8_t* image, int n);

// Serial: clear both queues and the error state, then write the bytes one at a time.
bool SerialWriteRaw(DeviceLink* link, const uint8_t* data, int n);
// USB: a command-packet transfer of an already framed block (control byte 0, then one write).
bool UsbSendFramed(DeviceLink* link, const uint8_t* packet, int n);

}  // namespace sensorport
