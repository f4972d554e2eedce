// The serial link: a pseudo-terminal whose slave side is the COM port. The byte stream from the
// host is cut into packets (0xEF 0x01 ... 9 + length bytes); answers are written back to back,
// paced at the port's baud rate when pacing is on.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/device.h"
#include "tools/modsim/sim.h"

namespace modsim {

namespace {

constexpr size_t kMaxHostPacket = 4096 + 11;  // the largest packet a host sends
constexpr int kPartialDropMs = 500;           // a packet left unfinished this long is dropped

uint64_t nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void sleepUntilNs(uint64_t t) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(t / 1000000000ull);
  ts.tv_nsec = static_cast<long>(t % 1000000000ull);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Nanoseconds one byte takes on the wire: 11 bits (start, 8 data, 2 stop).
uint64_t byteNs(unsigned baud) { return baud ? 11ull * 1000000000ull / baud : 0; }

class SerialLink {
 public:
  SerialLink(Module& m, int master) : m_(m), master_(master) {}

  void run() {
    // Paced bytes leave on deadlines a few tens of microseconds apart: no timer slack.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    Bytes buf;
    uint64_t firstByteNs = 0;
    uint64_t lastByteMs = 0;
    uint8_t chunk[4096];
    for (;;) {
      pollfd pfd{master_, POLLIN, 0};
      int r = ::poll(&pfd, 1, buf.empty() ? -1 : kPartialDropMs);
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) {
        if (!buf.empty() && platform::tickCount64() - lastByteMs >= kPartialDropMs) buf.clear();
        continue;
      }
      ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        platform::sleepMs(10);  // no slave open: nothing to read yet
        continue;
      }
      if (!m_.plugged) {
        buf.clear();
        continue;
      }
      if (buf.empty()) firstByteNs = nowNs();
      lastByteMs = platform::tickCount64();
      buf.insert(buf.end(), chunk, chunk + n);
      cut(buf, firstByteNs);
    }
  }

 private:
  // Takes every whole packet off the front of buf and answers it.
  void cut(Bytes& buf, uint64_t& firstByteNs) {
    for (;;) {
      size_t start = 0;
      while (start + 1 < buf.size() && !(buf[start] == 0xEF && buf[start + 1] == 0x01)) ++start;
      if (start + 1 >= buf.size()) {
        // Keep a trailing 0xEF: it may start a header.
        bool keepLast = !buf.empty() && buf.back() == 0xEF;
        buf.erase(buf.begin(), buf.end() - (keepLast ? 1 : 0));
        return;
      }
      buf.erase(buf.begin(), buf.begin() + start);
      if (buf.size() < 9) return;
      size_t total = 9 + ((size_t(buf[7]) << 8) | buf[8]);
      if (total > kMaxHostPacket || total < 11) {
        buf.erase(buf.begin(), buf.begin() + 2);  // not a packet: look for the next header
        continue;
      }
      if (buf.size() < total) return;
      Bytes packet(buf.begin(), buf.begin() + total);
      buf.erase(buf.begin(), buf.begin() + total);
      handle(packet, firstByteNs);
      firstByteNs = nowNs();
    }
  }

  void handle(const Bytes& packet, uint64_t firstByteNs) {
    unsigned portBaud = platform::ttyBaud(master_);
    // A host at another baud rate than the module's sends the module only noise.
    if (portBaud != 0 && portBaud != m_.firmware.baud()) return;
    bool pace = m_.pace;
    uint64_t perByte = byteNs(portBaud);
    if (pace) sleepUntilNs(firstByteNs + perByte * packet.size());  // the packet's own wire time
    std::vector<Bytes> units = m_.answer(Link::Serial, packet);
    if (!m_.plugged) return;
    Bytes out;
    for (const Bytes& u : units) out.insert(out.end(), u.begin(), u.end());
    if (out.empty()) return;
    if (!pace || perByte == 0) {
      writeAll(out.data(), out.size());
      return;
    }
    uint64_t t0 = nowNs();
    for (size_t i = 0; i < out.size(); ++i) {
      sleepUntilNs(t0 + perByte * (i + 1));
      writeAll(&out[i], 1);
    }
  }

  void writeAll(const uint8_t* p, size_t n) {
    while (n > 0) {
      ssize_t w = ::write(master_, p, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          pollfd pfd{master_, POLLOUT, 0};
          ::poll(&pfd, 1, 100);
          continue;
        }
        return;
      }
      p += w;
      n -= static_cast<size_t>(w);
    }
  }

  Module& m_;
  int master_;
};

}  // namespace

bool startSerial(Module& m, std::string* error) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    *error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const char* name = ::ptsname(master);
  if (!name) {
    *error = "cannot name the pseudo-terminal";
    return false;
  }
  std::string slavePath = name;
  int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    *error = "cannot open " + slavePath;
    return false;
  }
  platform::makeRaw(slave);
  // Until a host sets its own rate the port runs at the module's.
  platform::setTtyLine(slave, m.firmware.baud(), 8, 0, 2);
  // The simulator keeps its own slave descriptor open for good, so that the master never sees
  // a hang-up between two host opens.
  auto* link = new SerialLink(m, master);
  m.setEntry("com", slavePath);
  std::thread([link] { link->run(); }).detach();
  return true;
}

}  // namespace modsim
