// USB through the module's vendor driver: a control request before every bulk transfer, then
// one write on the OUT pipe or reads on the IN pipe.
//
// Timing: the control request only announces the transfer. Its wait (2000 ms, the receive wait
// for a reply read, 1 ms for a capture) applies when the driver fails the request: the transfer
// event then has that long to be signalled before the transfer ends with -4. The module's answer
// is waited for by the pipe read, which blocks until the module has sent it, up to the driver's
// read time-out (the receive wait, at least kPipeReadTimeoutMs). So a capture that takes a few
// hundred ms is read whole although its control wait is 1 ms.
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "sensorport/link_internal.h"

namespace sensorport {

namespace {

constexpr uint32_t kControlCode = 0x222014;  // device type 0x22, function 0x805, buffered, any access
constexpr int kControlInBytes = 74;
constexpr int kControlOutBytes = 10;
constexpr unsigned kControlWait = 2000;
constexpr unsigned kPipeWriteWindowMs = 100;
constexpr int kPipeReadAttempts = 12;
constexpr unsigned kPipeReadTimeoutMs = 5000;
constexpr int kMaxBulk = 65536;

// The library's one transfer event, shared by every USB control request of every link.
platform::Event& TransferEvent() {
  static platform::Event event(true, false);
  return event;
}

// 0, or -4 when the driver failed the request and the transfer event stayed unsignalled.
int ControlRequest(DeviceLink* link, int beforeCommand, int length, unsigned waitMs) {
  platform::Event& event = TransferEvent();
  event.reset();
  uint8_t in[kControlInBytes] = {};
  in[0] = static_cast<uint8_t>(beforeCommand ? 0 : 1);
  in[2] = static_cast<uint8_t>(length & 0xFF);
  in[3] = static_cast<uint8_t>((length >> 8) & 0xFF);
  in[6] = 2;
  in[8] = 1;
  uint8_t out[kControlOutBytes] = {};
  size_t outLength = 0;
  platform::UsbEndpoint* device = link ? UsbHandle(link->main) : nullptr;
  if (device && device->control(kControlCode, in, sizeof in, out, sizeof out, &outLength)) return 0;
  if (event.wait(waitMs) == platform::WaitResult::Signaled) return 0;
  return kRawControlFailed;
}

void CloseHandles(DeviceLink* link) {
  for (DeviceHandle* h : {&link->outPipe, &link->inPipe, &link->main}) {
    delete UsbHandle(*h);
    *h = kNoHandle;
  }
}

int PipeWrite(DeviceHandle pipe, const uint8_t* data, int n) {
  platform::UsbEndpoint* ep = UsbHandle(pipe);
  if (!ep) return kRawFailed;
  if (n <= 0 || n > kMaxBulk || !data) return kRawBadLength;
  uint64_t firstFailure = 0;
  for (;;) {
    size_t written = 0;
    if (ep->write(data, static_cast<size_t>(n), &written) && written == static_cast<size_t>(n)) return 0;
    uint64_t now = platform::tickCount64();
    if (firstFailure == 0) firstFailure = now;
    if (now - firstFailure >= kPipeWriteWindowMs) return kRawWriteTimeout;
    std::this_thread::yield();
  }
}

int PipeRead(DeviceHandle pipe, uint8_t* data, int n, int* got, unsigned waitMs) {
  *got = 0;
  platform::UsbEndpoint* ep = UsbHandle(pipe);
  if (!ep) return kRawFailed;
  if (n <= 0 || n > kMaxBulk || !data) return kRawBadLength;
  const unsigned timeout = waitMs > kPipeReadTimeoutMs ? waitMs : kPipeReadTimeoutMs;
  const uint64_t end = platform::tickCount64() + timeout;
  for (int attempt = 0; attempt < kPipeReadAttempts; ++attempt) {
    uint64_t now = platform::tickCount64();
    if (now >= end) break;
    size_t read = 0;
    if (ep->read(data, static_cast<size_t>(n), &read, static_cast<unsigned>(end - now))) {
      *got = static_cast<int>(read);
      return 0;
    }
  }
  return kRawReadFailed;
}

}  // namespace

int CountUsbDevices() {
  // The enumeration holds interface indexes 0..126; entries are numbered in order.
  const std::vector<platform::DeviceEntry> entries = platform::listDevices(platform::DeviceKind::Usb);
  return entries.size() > 127 ? 127 : static_cast<int>(entries.size());
}

bool OpenUsb(DeviceLink* link, int deviceIndex) {
  const std::vector<platform::DeviceEntry> entries = platform::listDevices(platform::DeviceKind::Usb);
  const int count = entries.size() > 127 ? 127 : static_cast<int>(entries.size());
  if (count == 0 || deviceIndex < 0 || deviceIndex >= count) return false;
  const std::string& path = entries[static_cast<size_t>(deviceIndex)].path;
  link->main = ToHandle(platform::UsbEndpoint::open(path).release());
  if (link->main == kNoHandle) return false;
  link->outPipe = ToHandle(platform::UsbEndpoint::open(path + "\\PIPE01").release());
  link->inPipe = ToHandle(platform::UsbEndpoint::open(path + "\\PIPE00").release());
  return true;
}

void CloseUsb(DeviceLink* link) { CloseHandles(link); }

bool UsbSendFramed(DeviceLink* link, const uint8_t* packet, int n) {
  if (!link || !packet) return false;
  if (ControlRequest(link, 1, n, kControlWait) != 0) {
    // The module is gone: later transfers on this link fail until it is opened anew.
    CloseHandles(link);
    return false;
  }
  return PipeWrite(link->outPipe, packet, n) == 0;
}

bool UsbSendPacket(DeviceLink* link, uint32_t address, const uint8_t* body, int bodyLength) {
  uint8_t packet[kMaxBodyBlock + 6];
  const int n = FramePacket(address, body, bodyLength, packet, sizeof packet);
  if (n == 0 || n > kMaxPacket) return false;
  TraceSent(packet, n);
  return UsbSendFramed(link, packet, n);
}

bool UsbReceivePacket(DeviceLink* link, uint8_t* replyBody, size_t replyCapacity, int expectedLength, unsigned waitMs) {
  if (!link || expectedLength <= 0 || expectedLength > kMaxExpectedLength) return false;
  const unsigned wait = waitMs == 0 ? kControlWait : waitMs;
  if (ControlRequest(link, 0, expectedLength, wait) != 0) return false;
  uint8_t buffer[kMaxExpectedLength] = {};
  int got = 0;
  if (PipeRead(link->inPipe, buffer, expectedLength, &got, wait) != 0) return false;
  TraceReceived(buffer, expectedLength);
  return CopyReplyBody(buffer, got, replyBody, replyCapacity);
}

int UsbRawWrite(DeviceLink* link, const uint8_t* data, int n, unsigned waitMs) {
  if (!link) return kRawFailed;
  if (ControlRequest(link, 0, n, waitMs == 0 ? kControlWait : waitMs) != 0) return kRawControlFailed;
  return PipeWrite(link->outPipe, data, n);
}

int UsbRawRead(DeviceLink* link, uint8_t* data, int n, unsigned waitMs) {
  if (!link) return kRawFailed;
  const unsigned wait = waitMs == 0 ? kControlWait : waitMs;
  if (ControlRequest(link, 0, n, wait) != 0) return kRawControlFailed;
  int got = 0;
  const int code = PipeRead(link->inPipe, data, n, &got, wait);
  // A short read leaves part of the caller's buffer unfilled: it is no success.
  return code == 0 && got != n ? kRawReadFailed : code;
}

int UsbReadImage(DeviceLink* link, uint8_t* image, int n) {
  if (!link) return kRawFailed;
  if (ControlRequest(link, 0, n, kControlWait) != 0) return kRawControlFailed;
  const int half = n / 2;
  int got = 0;
  int code = PipeRead(link->inPipe, image, half, &got, kControlWait);
  if (code == 0 && got != half) code = kRawReadFailed;
  if (code != 0) return code;
  code = PipeRead(link->inPipe, image ? image + half : nullptr, n - half, &got, kControlWait);
  return code == 0 && got != n - half ? kRawReadFailed : code;
}

int UsbWriteImage(DeviceLink* link, const uint8_t* image, int n) {
  if (!link) return kRawFailed;
  if (ControlRequest(link, 0, n, kControlWait) != 0) return kRawControlFailed;
  const int quarter = n / 4;
  for (int i = 0; i < 4; ++i) {
    const int size = i < 3 ? quarter : n - 3 * quarter;
    const int code = PipeWrite(link->outPipe, image ? image + i * quarter : nullptr, size);
    if (code != 0) return code;
  }
  return 0;
}

}  // namespace sensorport
