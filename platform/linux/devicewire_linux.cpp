#include "platform/devicewire.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace platform {
namespace wire {

namespace {

constexpr int kSpinUs = 40;

void putU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool fillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

}  // namespace

bool writeAll(int fd, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == ENOTSOCK) w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool readAll(int fd, void* data, size_t n, unsigned timeoutMs) {
  uint8_t* p = static_cast<uint8_t*>(data);
  auto start = std::chrono::steady_clock::now();
  auto end = start + std::chrono::milliseconds(timeoutMs);
  while (n > 0) {
    // Take what is there already; an answer usually comes within microseconds, so look again
    // for a short while before sleeping in poll.
    ssize_t ready = ::recv(fd, p, n, MSG_DONTWAIT);
    if (ready > 0) {
      p += ready;
      n -= static_cast<size_t>(ready);
      continue;
    }
    if (ready == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTSOCK) return false;
    if (errno != ENOTSOCK && std::chrono::steady_clock::now() - start < std::chrono::microseconds(kSpinUs)) continue;
    if (timeoutMs > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() < 0) return false;
      pollfd pfd{fd, POLLIN, 0};
      int r = ::poll(&pfd, 1, static_cast<int>(left.count()) + 1);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
    }
    ssize_t got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool sendRequest(int fd, const Request& r) {
  if (r.data.size() > kMaxData) return false;
  std::vector<uint8_t> out(16 + r.data.size());
  out[0] = r.op;
  out[1] = r.a;
  out[2] = r.b;
  out[3] = r.c;
  putU32(&out[4], r.arg0);
  putU32(&out[8], r.arg1);
  putU32(&out[12], static_cast<uint32_t>(r.data.size()));
  if (!r.data.empty()) std::memcpy(&out[16], r.data.data(), r.data.size());
  return writeAll(fd, out.data(), out.size());
}

bool receiveRequest(int fd, Request* r) {
  uint8_t h[16];
  if (!readAll(fd, h, sizeof h)) return false;
  r->op = h[0];
  r->a = h[1];
  r->b = h[2];
  r->c = h[3];
  r->arg0 = getU32(h + 4);
  r->arg1 = getU32(h + 8);
  uint32_t n = getU32(h + 12);
  if (n > kMaxData) return false;
  r->data.resize(n);
  return n == 0 || readAll(fd, r->data.data(), n);
}

bool sendReply(int fd, const Reply& r) {
  if (r.data.size() > kMaxData) return false;
  std::vector<uint8_t> out(12 + r.data.size());
  putU32(&out[0], r.status);
  putU32(&out[4], r.value);
  putU32(&out[8], static_cast<uint32_t>(r.data.size()));
  if (!r.data.empty()) std::memcpy(&out[12], r.data.data(), r.data.size());
  return writeAll(fd, out.data(), out.size());
}

bool receiveReply(int fd, Reply* r, unsigned timeoutMs) {
  uint8_t h[12];
  if (!readAll(fd, h, sizeof h, timeoutMs)) return false;
  r->status = getU32(h);
  r->value = getU32(h + 4);
  uint32_t n = getU32(h + 8);
  if (n > kMaxData) return false;
  r->data.resize(n);
  return n == 0 || readAll(fd, r->data.data(), n, timeoutMs);
}

int connectUnix(const std::string& path) {
  sockaddr_un addr;
  if (!fillAddress(path, &addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int listenUnix(const std::string& path) {
  sockaddr_un addr;
  if (!fillAddress(path, &addr)) return -1;
  ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace wire
}  // namespace platform
