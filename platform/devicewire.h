// The message format of the simulated device endpoints (vendor USB driver and UDisk SCSI), shared
// by the library side (platform/device.h) and the module simulator. Over a Unix stream socket,
// little-endian:
//   request: u8 op, u8 a, u8 b, u8 c, u32 arg0, u32 arg1, u32 dataLength, data
//   reply:   u32 status, u32 value, u32 dataLength, data
// docs/links.md describes the operations of each endpoint.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace wire {

constexpr uint32_t kMaxData = 1u << 20;  // larger messages are refused as garbage

// USB endpoint operations. a = the handle kind for kUsbOpen.
enum UsbOp : uint8_t { kUsbOpen = 1, kUsbControl = 2, kUsbWrite = 3, kUsbRead = 4 };
enum UsbHandleKind : uint8_t { kUsbMain = 0, kUsbOutPipe = 1, kUsbInPipe = 2 };
// SCSI endpoint operation: a = direction, b = command block length, arg0 = transfer length,
// arg1 = time-out in ms, data = the 16-byte command block followed by the data-out bytes.
enum ScsiOp : uint8_t { kScsiExecute = 1 };
enum ScsiDir : uint8_t { kScsiNone = 0, kScsiIn = 1, kScsiOut = 2 };

enum Status : uint32_t { kOk = 0, kFailed = 1, kTimedOut = 2, kUnplugged = 3, kBadRequest = 4 };

struct Request {
  uint8_t op = 0, a = 0, b = 0, c = 0;
  uint32_t arg0 = 0, arg1 = 0;
  std::vector<uint8_t> data;
};

struct Reply {
  uint32_t status = kOk;
  uint32_t value = 0;
  std::vector<uint8_t> data;
};

// Each returns false when the peer went away, the time-out (ms, 0 = none) passed or the message
// is malformed.
bool sendRequest(int fd, const Request& r);
bool receiveRequest(int fd, Request* r);
bool sendReply(int fd, const Reply& r);
bool receiveReply(int fd, Reply* r, unsigned timeoutMs);

// Unix stream sockets. -1 on failure (the path too long for a socket address included).
int connectUnix(const std::string& path);
int listenUnix(const std::string& path);  // removes a stale socket file first

bool writeAll(int fd, const void* data, size_t n);
bool readAll(int fd, void* data, size_t n, unsigned timeoutMs = 0);

}  // namespace wire
}  // namespace platform
