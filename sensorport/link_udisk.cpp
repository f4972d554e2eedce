// UDisk: the module seen as a removable drive or a disk, reached by SCSI commands of its own
// (0x87 probe, 0x86 data out, 0x85 data in).
#include <cstring>
#include <memory>

#include "sensorport/link_internal.h"

namespace sensorport {

namespace {

constexpr uint8_t kScsiProbe = 0x87;
constexpr uint8_t kScsiWrite = 0x86;
constexpr uint8_t kScsiRead = 0x85;
constexpr unsigned kScsiFloorMs = 2000;

platform::ScsiDevice* Device(DeviceLink* link) { return link ? ScsiHandle(link->main) : nullptr; }

bool Probe(platform::ScsiDevice* device) {
  if (!device) return false;
  platform::ScsiCommand c;
  c.cdb[0] = kScsiProbe;
  c.cdbLength = 10;
  c.direction = platform::ScsiDirection::In;
  uint8_t answer[2] = {};
  c.data = answer;
  c.length = 2;
  c.timeoutMs = kScsiFloorMs;
  uint32_t moved = 0;
  return device->execute(c, &moved) && moved == 2 && answer[0] == 'U' && answer[1] == '3';
}

std::unique_ptr<platform::ScsiDevice> OpenAndProbe(const std::string& path) {
  std::unique_ptr<platform::ScsiDevice> d = platform::ScsiDevice::open(path);
  if (d && Probe(d.get())) return d;
  return nullptr;
}

// Walks the answering devices: removable and CD-ROM drive letters C..Z first, then the disk
// interfaces. visit(device, letterIndex, interfaceIndex) returns true to keep the device and stop.
template <typename Visit>
void Walk(Visit visit) {
  int letters = 0;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const platform::DriveType type = platform::driveType(letter);
    if (type != platform::DriveType::Removable && type != platform::DriveType::CdRom) continue;
    platform::DeviceEntry e;
    if (!platform::findDevice(platform::DeviceKind::Drive, std::string(1, letter), &e)) continue;
    std::unique_ptr<platform::ScsiDevice> d = OpenAndProbe(e.path);
    if (!d) continue;
    if (visit(d, letters++, -1)) return;
  }
  int interfaces = 0;
  for (const platform::DeviceEntry& e : platform::listDevices(platform::DeviceKind::Disk)) {
    std::unique_ptr<platform::ScsiDevice> d = OpenAndProbe(e.path);
    if (!d) continue;
    if (visit(d, -1, interfaces++)) return;
  }
}

}  // namespace

int CountUDiskDevices() {
  int count = 0;
  Walk([&count](std::unique_ptr<platform::ScsiDevice>&, int, int) {
    ++count;
    return false;
  });
  return count;
}

bool OpenUDisk(DeviceLink* link, int deviceIndex) {
  if (deviceIndex < 0) return false;
  std::unique_ptr<platform::ScsiDevice> kept;
  // The d-th answering letter; past the letters, the d-th answering interface counted from 0.
  Walk([&](std::unique_ptr<platform::ScsiDevice>& d, int letter, int iface) {
    if (letter == deviceIndex || iface == deviceIndex) {
      kept = std::move(d);
      return true;
    }
    return false;
  });
  if (!kept) return false;
  link->main = ToHandle(kept.release());
  return true;
}

void CloseUDisk(DeviceLink* link) {
  delete Device(link);
  link->main = kNoHandle;
}

int UDiskScsiSend(DeviceLink* link, const uint8_t* data, int n, unsigned waitMs) {
  platform::ScsiDevice* device = Device(link);
  if (!device || n < 0 || (n > 0 && !data)) return kRawFailed;
  platform::ScsiCommand c;
  c.cdb[0] = kScsiWrite;
  c.direction = platform::ScsiDirection::Out;
  c.data = const_cast<uint8_t*>(data);
  c.length = static_cast<uint32_t>(n);
  c.timeoutMs = waitMs > kScsiFloorMs ? waitMs : kScsiFloorMs;
  uint32_t moved = 0;
  return device->execute(c, &moved) ? kRawOk : kRawFailed;
}

int UDiskScsiReceive(DeviceLink* link, uint8_t* data, int* n, unsigned waitMs) {
  platform::ScsiDevice* device = Device(link);
  if (!device || !n || *n < 0 || (*n > 0 && !data)) return kRawFailed;
  const int asked = *n;
  // The module does not take a one-byte read: it is asked for two, and the caller gets one.
  const uint32_t request = asked == 1 ? 2u : static_cast<uint32_t>(asked);
  uint8_t spare[2] = {};
  platform::ScsiCommand c;
  c.cdb[0] = kScsiRead;
  c.direction = platform::ScsiDirection::In;
  c.data = asked == 1 ? spare : data;
  c.length = request;
  c.timeoutMs = waitMs > kScsiFloorMs ? waitMs : kScsiFloorMs;
  uint32_t moved = 0;
  const bool ok = device->execute(c, &moved);
  if (asked == 1 && moved > 0) data[0] = spare[0];
  *n = static_cast<int>(moved);
  return ok ? kRawOk : kRawFailed;
}

int UDiskReadImage(DeviceLink* link, uint8_t* image, int n) {
  // Each half must arrive whole: a read that moved less leaves part of the image unfilled.
  const int half = n / 2;
  int got = half;
  if (UDiskScsiReceive(link, image, &got, kScsiFloorMs) != 0 || got != half) return kRawFailed;
  got = n - half;
  if (UDiskScsiReceive(link, image ? image + half : nullptr, &got, kScsiFloorMs) != 0) return kRawFailed;
  return got == n - half ? kRawOk : kRawFailed;
}

int UDiskWriteImage(DeviceLink* link, const uint8_t* image, int n) {
  const int half = n / 2;
  if (UDiskScsiSend(link, image, half, kScsiFloorMs) != 0) return kRawFailed;
  return UDiskScsiSend(link, image ? image + half : nullptr, n - half, kScsiFloorMs);
}

bool UDiskSendPacket(DeviceLink* link, uint32_t address, const uint8_t* body, int bodyLength) {
  if (!Device(link)) return false;
  uint8_t packet[kMaxBodyBlock + 6];
  const int n = FramePacket(address, body, bodyLength, packet, sizeof packet);
  if (n == 0 || n > kMaxPacket) return false;
  TraceSent(packet, n);
  return UDiskScsiSend(link, packet, n, kScsiFloorMs) == 0;
}

bool UDiskReceivePacket(DeviceLink* link, uint8_t* replyBody, size_t replyCapacity, int expectedLength,
                        unsigned waitMs) {
  if (!Device(link) || expectedLength <= 0 || expectedLength > kMaxExpectedLength) return false;
  uint8_t buffer[kMaxExpectedLength] = {};
  int got = expectedLength;
  if (UDiskScsiReceive(link, buffer, &got, waitMs) != 0) return false;
  if (got > expectedLength) got = expectedLength;
  // The trace shows the packet's header and as much as its length field claims of what came.
  int traced = 9 + ((buffer[7] << 8) | buffer[8]);
  if (traced > got) traced = got;
  TraceReceived(buffer, traced);
  return CopyReplyBody(buffer, got, replyBody, replyCapacity);
}

}  // namespace sensorport
