#include "tests/sensorport/fake_serial_module.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/device.h"

namespace sptest {

Bytes FakeSerialModule::packet(uint8_t packetId, const Bytes& payload) {
  const auto hi = static_cast<uint8_t>((payload.size() + 2) >> 8), lo = static_cast<uint8_t>(payload.size() + 2);
  Bytes p = {0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, packetId, hi, lo};
  p.insert(p.end(), payload.begin(), payload.end());
  unsigned sum = 0;
  for (size_t i = 6; i < p.size(); ++i) sum += p[i];
  p.push_back(static_cast<uint8_t>(sum >> 8));
  p.push_back(static_cast<uint8_t>(sum));
  return p;
}

Bytes FakeSerialModule::ack(uint8_t code, const Bytes& data) {
  Bytes payload = {code};
  payload.insert(payload.end(), data.begin(), data.end());
  return packet(7, payload);
}

FakeSerialModule::FakeSerialModule(const testsupport::TempMachine& machine, int port, Handler handler)
    : handler_(std::move(handler)) {
  const int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
    if (fd >= 0) ::close(fd);
    return;
  }
  platform::makeRaw(fd);
  const char* slave = ::ptsname(fd);
  std::ofstream entry(machine.path("devices/com/" + std::to_string(port)));
  entry << (slave ? slave : "") << "\n";
  entry.close();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  master_ = fd;
  thread_ = std::thread([this] { run(); });
}

FakeSerialModule::~FakeSerialModule() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) ::close(master_);
}

std::vector<std::pair<uint8_t, Bytes>> FakeSerialModule::received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

Bytes FakeSerialModule::raw() {
  std::lock_guard<std::mutex> lock(mutex_);
  return raw_;
}

void FakeSerialModule::run() {
  Bytes in, out;
  size_t outAt = 0;
  while (!stop_) {
    pollfd p{master_, static_cast<short>(POLLIN | (outAt < out.size() ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) {
      ::usleep(5000);  // nobody has the port open
      continue;
    }
    if (p.revents & POLLOUT) {
      const ssize_t n = ::write(master_, out.data() + outAt, out.size() - outAt);
      if (n > 0) outAt += static_cast<size_t>(n);
      if (outAt == out.size()) out.clear(), outAt = 0;
    }
    if (!(p.revents & POLLIN)) continue;
    uint8_t buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) continue;
    in.insert(in.end(), buf, buf + n);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      raw_.insert(raw_.end(), buf, buf + n);
    }
    for (;;) {
      size_t start = 0;
      while (start + 1 < in.size() && !(in[start] == 0xEF && in[start + 1] == 0x01)) ++start;
      in.erase(in.begin(), in.begin() + static_cast<long>(start));
      if (in.size() < 9) break;
      const size_t total = 9 + ((in[7] << 8) | in[8]);
      if (in.size() < total) break;
      const uint8_t id = in[6];
      Bytes payload(in.begin() + 9, in.begin() + static_cast<long>(total) - 2);
      in.erase(in.begin(), in.begin() + static_cast<long>(total));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back({id, payload});
      }
      const Bytes answer = handler_(id, payload);
      out.insert(out.end(), answer.begin(), answer.end());
    }
  }
}

}  // namespace sptest
