// Serial ports over the kernel's termios2 interface (any baud rate through BOTHER). This file
// does not include <termios.h>: its struct termios clashes with the kernel's.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/device.h"

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kNoLimit = 0xFFFFFFFFu;

int msLeft(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

unsigned ttyBaud(int fd) {
  struct termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return 0;
  if ((t.c_cflag & CBAUD) == BOTHER) return t.c_ospeed;
  static const struct {
    unsigned code, rate;
  } rates[] = {{B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
               {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
               {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
               {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
  for (const auto& r : rates)
    if ((t.c_cflag & CBAUD) == r.code) return r.rate;
  return t.c_ospeed;
}

bool makeRaw(int fd) {
  struct termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD | CLOCAL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return ioctl(fd, TCSETS2, &t) == 0;
}

std::unique_ptr<SerialPort> SerialPort::open(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (error) *error = path + ": in use";
    ::close(fd);
    return nullptr;
  }
  if (!makeRaw(fd)) {
    if (error) *error = path + ": not a serial port";
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SerialPort>(new SerialPort(fd));
}

SerialPort::~SerialPort() {
  if (fd_ >= 0) ::close(fd_);
}

// A Windows write returns once its bytes went out, so a purge there finds nothing of them left to
// drop. Here write() returns when the bytes are queued, so only the input queue is cleared: the
// output queue holds bytes already written (a packet sent just before), never stale ones.
bool SerialPort::purge() { return ioctl(fd_, TCFLSH, TCIFLUSH) == 0; }

bool SerialPort::setLine(unsigned baud, int dataBits, int parity, int stopBits) {
  return setTtyLine(fd_, baud, dataBits, parity, stopBits);
}

bool setTtyLine(int fd_, unsigned baud, int dataBits, int parity, int stopBits) {
  if (baud == 0 || dataBits < 5 || dataBits > 8 || parity < 0 || parity > 2 || (stopBits != 1 && stopBits != 2))
    return false;
  struct termios2 t;
  if (ioctl(fd_, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= BOTHER | sizes[dataBits - 5] | CREAD | CLOCAL;
  if (parity != 0) t.c_cflag |= PARENB | (parity == 1 ? PARODD : 0);
  if (stopBits == 2) t.c_cflag |= CSTOPB;
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  return ioctl(fd_, TCSETS2, &t) == 0;
}

unsigned SerialPort::baud() const { return ttyBaud(fd_); }

bool SerialPort::clearError() {
  pollfd pfd{fd_, 0, 0};
  if (::poll(&pfd, 1, 0) < 0) return false;
  return (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

size_t SerialPort::queued() const {
  int n = 0;
  if (ioctl(fd_, TIOCINQ, &n) != 0 || n < 0) return 0;
  return static_cast<size_t>(n);
}

bool SerialPort::write(const uint8_t* data, size_t n, size_t* written) {
  *written = 0;
  unsigned total = timeouts_.writeTotalMultiplier * static_cast<unsigned>(n) + timeouts_.writeTotalConstant;
  auto end = Clock::now() + std::chrono::milliseconds(total);
  while (*written < n) {
    ssize_t w = ::write(fd_, data + *written, n - *written);
    if (w > 0) {
      *written += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (total != 0 && msLeft(end) == 0) return true;
    pollfd pfd{fd_, POLLOUT, 0};
    int r = ::poll(&pfd, 1, total == 0 ? -1 : msLeft(end));
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
  }
  return true;
}

bool SerialPort::read(uint8_t* data, size_t n, size_t* got) {
  *got = 0;
  const SerialTimeouts& t = timeouts_;
  bool returnAtOnce = t.readInterval == kNoLimit && t.readTotalMultiplier == 0 && t.readTotalConstant == 0;
  unsigned total = t.readTotalMultiplier * static_cast<unsigned>(n) + t.readTotalConstant;
  bool limited = total != 0;
  auto end = Clock::now() + std::chrono::milliseconds(total);
  while (*got < n) {
    ssize_t r = ::read(fd_, data + *got, n - *got);
    if (r > 0) {
      *got += static_cast<size_t>(r);
      continue;
    }
    if (r == 0) return *got > 0;  // hung up
    if (errno == EIO) return false;
    if (errno != EAGAIN && errno != EINTR) return false;
    if (returnAtOnce) return true;
    int wait = limited ? msLeft(end) : -1;
    if (*got > 0 && t.readInterval != 0 && t.readInterval != kNoLimit)
      wait = wait < 0 ? static_cast<int>(t.readInterval) : std::min<int>(wait, static_cast<int>(t.readInterval));
    if (wait == 0) return true;
    pollfd pfd{fd_, POLLIN, 0};
    int p = ::poll(&pfd, 1, wait);
    if (p < 0 && errno != EINTR) return false;
    if (p == 0) {
      if (limited && msLeft(end) == 0) return true;
      if (*got > 0 && t.readInterval != 0 && t.readInterval != kNoLimit) return true;
    } else if (p > 0 && (pfd.revents & POLLIN) == 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      return false;
    }
  }
  return true;
}

}  // namespace platform
