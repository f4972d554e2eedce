// First byte: the reply buffer's capacity; the rest: the bytes one USB or UDisk read returned.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sensorport/link.h"
#include "sensorport/link_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > sensorport::kMaxExpectedLength + 1) return 0;
  const size_t capacity = data[0];
  // Exactly what was read, so that a read past it is caught.
  std::vector<uint8_t> packet(data + 1, data + size);
  std::vector<uint8_t> body(capacity);
  if (sensorport::CopyReplyBody(packet.data(), static_cast<int>(packet.size()), body.data(), capacity)) {
    const int length = (packet[7] << 8) | packet[8];
    if (static_cast<size_t>(length + 1) > capacity || 7u + length > packet.size()) __builtin_trap();
    if (std::memcmp(body.data(), packet.data() + 6, static_cast<size_t>(length + 1)) != 0) __builtin_trap();
    sensorport::GetAckCode(sensorport::kPidAck, body.data());
  }
  return 0;
}
