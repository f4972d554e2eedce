// The serial link: COM port n at a multiple of 9600 baud, 8 data bits, no parity, 2 stop bits.
#include "platform/clock.h"
#include "sensorport/link_internal.h"

namespace sensorport {

namespace {

constexpr unsigned kReadMultiplierMs = 100;
constexpr unsigned kWriteConstantMs = 100;

platform::SerialPort* Port(DeviceLink* link) { return link ? SerialHandle(link->main) : nullptr; }

// One read call for up to n bytes: those the port already holds (at most n), or, when it holds
// none, one byte within the port's time-outs (a read of one byte waits as it always did). So a
// burst costs one call, not one a byte, and no byte of the next packet is taken.
int ReadSome(platform::SerialPort* port, uint8_t* to, int n) {
  size_t want = port->queued();
  if (want > static_cast<size_t>(n)) want = static_cast<size_t>(n);
  if (want == 0) want = 1;
  size_t got = 0;
  if (!port->read(to, want, &got)) return 0;
  return static_cast<int>(got);
}

// Clears the port's error state, then writes the bytes one at a time.
bool WriteBytes(platform::SerialPort* port, const uint8_t* data, int n) {
  if (!port->clearError()) return false;
  for (int i = 0; i < n; ++i) {
    size_t written = 0;
    if (!port->write(data + i, 1, &written) || written != 1) return false;
  }
  return true;
}

// A packet of at most 350 bytes that starts 0xEF 0x01 and ends with the sum of its bytes from
// offset 6; the reply body is the packet from offset 6 without the sum.
bool CheckSerialReply(const uint8_t* packet, int n, uint8_t* replyBody, size_t replyCapacity) {
  if (n < 11 || n > kMaxPacket || packet[0] != 0xEF || packet[1] != 0x01) return false;
  unsigned sum = 0;
  for (int i = 6; i < n - 2; ++i) sum += packet[i];
  if (((packet[n - 2] << 8) | packet[n - 1]) != static_cast<int>(sum & 0xFFFF)) return false;
  const size_t bodyBytes = static_cast<size_t>(n - 8);
  if (bodyBytes > replyCapacity) return false;
  if (packet[6] == kPidAck && n < 12) return false;  // an acknowledge without its confirmation code
  for (size_t i = 0; i < bodyBytes; ++i) replyBody[i] = packet[6 + i];
  return true;
}

}  // namespace

bool OpenSerial(DeviceLink* link, int port, int baudMultiplier) {
  if (port < 1 || port > 16 || baudMultiplier <= 0) return false;
  const std::string path = platform::comPortPath(port);
  if (path.empty()) return false;
  std::unique_ptr<platform::SerialPort> p = platform::SerialPort::open(path);
  if (!p) return false;
  p->purge();
  p->purge();
  if (!p->setLine(static_cast<unsigned>(baudMultiplier) * 9600u, 8, 0, 2)) return false;
  platform::SerialTimeouts t = p->timeouts();
  t.readTotalMultiplier = kReadMultiplierMs;
  t.writeTotalConstant = kWriteConstantMs;
  p->setTimeouts(t);
  p->clearError();
  link->main = ToHandle(p.release());
  return true;
}

void CloseSerial(DeviceLink* link) {
  delete Port(link);
  link->main = kNoHandle;
}

bool SerialWriteRaw(DeviceLink* link, const uint8_t* data, int n) {
  platform::SerialPort* port = Port(link);
  if (!port || !data || n < 0) return false;
  port->purge();
  return WriteBytes(port, data, n);
}

bool SerialSendPacket(DeviceLink* link, uint32_t address, const uint8_t* body, int bodyLength) {
  platform::SerialPort* port = Port(link);
  if (!port) return false;
  port->purge();
  uint8_t packet[kMaxBodyBlock + 6];
  const int n = FramePacket(address, body, bodyLength, packet, sizeof packet);
  if (n == 0 || n > kMaxPacket) return false;
  TraceSent(packet, n);
  return WriteBytes(port, packet, n);
}

bool SerialReceivePacket(DeviceLink* link, uint8_t* replyBody, size_t replyCapacity, unsigned waitMs) {
  platform::SerialPort* port = Port(link);
  if (!port || !port->clearError()) return false;
  auto fail = [port] {
    port->clearError();
    return false;
  };

  // Header phase: a sliding window of the last 9 bytes until it starts 0xEF 0x01. A read takes
  // at most the bytes that fill the window, so the window is looked at after its ninth byte only.
  uint8_t packet[kMaxPacket];
  int held = 0;
  uint64_t start = platform::tickCount64();
  for (bool found = false; !found;) {
    uint8_t bytes[9];
    int got = ReadSome(port, bytes, held == 9 ? 1 : 9 - held);
    for (int k = 0; k < got; ++k) {
      if (held == 9) {
        for (int i = 0; i < 8; ++i) packet[i] = packet[i + 1];
        held = 8;
      }
      packet[held++] = bytes[k];
      if (held == 9 && packet[0] == 0xEF && packet[1] == 0x01) found = true;
    }
    if (!found && platform::tickCount64() - start > waitMs) return fail();
  }

  // Body phase: the rest of the 9 + length bytes, within the wait counted afresh.
  const int length = (packet[7] << 8) | packet[8];
  const int total = 9 + length;
  if (total > kMaxPacket) return fail();
  start = platform::tickCount64();
  // A length below 2 leaves no room for the sum: such a packet never completes (its bytes are read
  // and dropped until the wait has passed).
  while (held < total || length < 2) {
    if (held < total) {
      held += ReadSome(port, packet + held, total - held);
    } else {
      uint8_t dropped = 0;
      ReadSome(port, &dropped, 1);
    }
    if (platform::tickCount64() - start > waitMs) return fail();
  }
  TraceReceived(packet, total);
  if (!CheckSerialReply(packet, total, replyBody, replyCapacity)) return fail();
  return true;
}

}  // namespace sensorport
