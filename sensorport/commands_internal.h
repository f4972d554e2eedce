// Shared pieces of the command layer: one command exchange, reply data access and the bounds
// that keep module-chosen and caller-chosen lengths inside the buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sensorport/codes.h"
#include "sensorport/link.h"
#include "sensorport/opcodes.h"
#include "sensorport/sensorport.h"

namespace sensorport {

// Reply bodies: the largest acknowledge any link hands back (USB and UDisk read at most
// kMaxExpectedLength bytes in one transfer).
constexpr size_t kReplyCapacity = kMaxExpectedLength + 16;
// Reply data of one packet: a serial packet is at most 350 bytes, 12 of them framing and code.
constexpr int kMaxReplyData = kMaxPacket - 12;
// Serial data phases gather at most this many template bytes (the file helpers' buffer).
constexpr int kMaxTemplateBytes = 2048;
constexpr int kInfoPageBytes = 512;
// The largest raw transfer of one bulk call.
constexpr int kMaxRawTransfer = 65536;
constexpr unsigned kRawWait = 2000;

struct Reply {
  uint8_t body[kReplyCapacity] = {};
  int packetId() const { return body[0]; }
  int lengthField() const { return (body[1] << 8) | body[2]; }
  // Bytes after the confirmation code, bounded by what the buffer can hold.
  int dataLength() const;
  const uint8_t* data() const { return body + 4; }
  // 16-bit big-endian reply value at reply body offset.
  int word(int offset) const { return (body[offset] << 8) | body[offset + 1]; }
};

// Sends a command packet and reads its acknowledge: the confirmation code, -1 when the packet
// did not go out, -2 when no well-formed reply came, -3 for a reply that is not an acknowledge.
int Exchange(DeviceLink* link, uint32_t address, const uint8_t* payload, int n, Reply* reply, int expectedLength = 64,
             unsigned waitMs = kAckWait);
// Only sends the command packet: true when it went out.
bool SendCommand(DeviceLink* link, uint32_t address, const uint8_t* payload, int n);
// Reads one acknowledge: its code, -2 when none came, -3 for another kind of packet.
int ReadAck(DeviceLink* link, Reply* reply, int expectedLength = 64, unsigned waitMs = kAckWait);
// Sends n bytes as one data packet (id 2 or 8).
bool SendData(DeviceLink* link, uint32_t address, int packetId, const uint8_t* data, int n);
// The link's serial packet size, held to the protocol's 32..256.
int DataPacketSize(const DeviceLink* link);

// Receives serial data packets after an acknowledge of 0 until the packet with id 8. At most
// capacity bytes are kept; more, or a phase that takes longer than phaseMs, fails with -2.
// *received is the byte count. ackInside is set when an acknowledge with a non-zero code came
// among the data.
int ReceiveDataPhase(DeviceLink* link, uint8_t* out, int capacity, int* received, bool* ackInside, unsigned phaseMs);

}  // namespace sensorport
