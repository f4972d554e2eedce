// Weak stand-ins for the password check and the packet trace of the command layer, so that the
// link builds and runs on its own; the command layer's definitions take their place.
#include "sensorport/link.h"
#include "sensorport/sensorport.h"

extern "C" {

__attribute__((weak)) SPX_API void TestMsg(const unsigned char*, int, const char*, int) {}

__attribute__((weak)) SPX_API int SPXVfyPwd(SPXHandle handle, unsigned int address, unsigned char* password) {
  using namespace sensorport;
  if (!password) return -1;
  DeviceLink* link = AsLink(handle);
  const uint8_t payload[5] = {0x13, password[0], password[1], password[2], password[3]};
  uint8_t body[16];
  const int n = BuildBodyBlock(body, kPidCommand, 5, payload);
  if (!SendPacket(link, address, body, n)) return -1;
  uint8_t reply[kMaxExpectedLength + 16] = {};
  if (!ReceivePacket(link, reply, sizeof reply, 64, 1000)) return -2;
  password[0] = 0;
  return GetAckCode(kPidAck, reply);
}

}  // extern "C"
