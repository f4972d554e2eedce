// The vendor USB driver's device and pipes, as connections to the endpoint socket of the module.
#include <unistd.h>

#include <cstring>

#include "platform/device.h"
#include "platform/devicewire.h"

namespace platform {

namespace {
// How long past the module's own wait a reply may take before the endpoint counts as gone.
constexpr unsigned kReplyGraceMs = 5000;
// Reply limit for open, control and write, whose requests carry no wait time of their own.
constexpr unsigned kShortReplyMs = 10000;

bool endsWith(const std::string& s, const std::string& tail) {
  // The size test comes first because the unsigned subtraction would wrap for a shorter s.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

// The path's suffix selects the kind of endpoint. Both pipes and the main device connect to the
// same socket, and the kUsbOpen request tells the module which one this connection serves.
std::unique_ptr<UsbEndpoint> UsbEndpoint::open(const std::string& path, std::string* error) {
  std::string socketPath = path;
  uint8_t kind = wire::kUsbMain;
  if (endsWith(path, "\\PIPE01")) {
    kind = wire::kUsbOutPipe;
    // Drops the 7 characters of "\PIPE01", leaving the device's socket path.
    socketPath.resize(path.size() - 7);
  } else if (endsWith(path, "\\PIPE00")) {
    kind = wire::kUsbInPipe;
    socketPath.resize(path.size() - 7);
  }
  int fd = wire::connectUnix(socketPath);
  if (fd < 0) {
    if (error) *error = socketPath + ": no USB endpoint";
    return nullptr;
  }
  wire::Request req;
  req.op = wire::kUsbOpen;
  req.a = kind;
  wire::Reply rep;
  if (!wire::sendRequest(fd, req) || !wire::receiveReply(fd, &rep, kShortReplyMs) || rep.status != wire::kOk) {
    if (error) *error = socketPath + ": the device refused the open";
    ::close(fd);
    return nullptr;
  }
  // From here the object owns fd and its destructor closes it; the failure path above has to close
  // it itself.
  return std::unique_ptr<UsbEndpoint>(new UsbEndpoint(fd));
}

UsbEndpoint::~UsbEndpoint() {
  if (fd_ >= 0) ::close(fd_);
}

bool UsbEndpoint::control(uint32_t code, const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity,
                          size_t* outLength) {
  // Cleared before the exchange so that a failed call reports a length of 0.
  if (outLength) *outLength = 0;
  wire::Request req;
  req.op = wire::kUsbControl;
  req.arg0 = code;
  req.arg1 = static_cast<uint32_t>(outCapacity);
  if (in && inLength) req.data.assign(in, in + inLength);
  wire::Reply rep;
  if (!wire::sendRequest(fd_, req) || !wire::receiveReply(fd_, &rep, kShortReplyMs)) return false;
  if (rep.status != wire::kOk) return false;
  // A reply longer than outCapacity is cut to fit, and the call still succeeds with the shortened
  // length.
  size_t n = std::min(outCapacity, rep.data.size());
  if (out && n) std::memcpy(out, rep.data.data(), n);
  if (outLength) *outLength = n;
  return true;
}

// True means the module accepted the request, not that all n bytes went out: callers must look at
// *written, which is capped at n.
bool UsbEndpoint::write(const uint8_t* data, size_t n, size_t* written) {
  *written = 0;
  wire::Request req;
  req.op = wire::kUsbWrite;
  req.data.assign(data, data + n);
  wire::Reply rep;
  if (!wire::sendRequest(fd_, req) || !wire::receiveReply(fd_, &rep, kShortReplyMs)) return false;
  if (rep.status != wire::kOk) return false;
  *written = std::min<size_t>(rep.value, n);
  return true;
}

bool UsbEndpoint::read(uint8_t* data, size_t n, size_t* got, unsigned waitMs) {
  *got = 0;
  wire::Request req;
  req.op = wire::kUsbRead;
  req.arg0 = static_cast<uint32_t>(n);
  req.arg1 = waitMs;
  wire::Reply rep;
  // The module does the waiting, so the reply limit must exceed waitMs: a wait of 2000 allows 7000
  // ms here.
  if (!wire::sendRequest(fd_, req) || !wire::receiveReply(fd_, &rep, waitMs + kReplyGraceMs)) return false;
  if (rep.status != wire::kOk) return false;
  // Bounds the copy by the caller's buffer; an empty reply succeeds with *got at 0.
  size_t m = std::min(n, rep.data.size());
  if (m) std::memcpy(data, rep.data.data(), m);
  *got = m;
  return true;
}

}  // namespace platform
