#include "platform/input.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/machinelog.h"

namespace platform {

namespace {

int sessionId() {
  if (const char* s = std::getenv("TESSALY_SESSION"); s && *s) return std::atoi(s);
  return machineInfo().consoleSessionId;
}

bool fillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

void deliver(const std::string& line) {
  appendMachineLog("input", line);
  std::string folder = inputReceiverFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0) {
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name.size() < 6 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
      sockaddr_un addr;
      if (!fillAddress(folder + "/" + name, &addr)) continue;
      ::sendto(fd, line.data(), line.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

std::string inputReceiverFolder() { return machinePath("sessions/" + std::to_string(sessionId()) + "/input"); }

void keybd_event(BYTE vk, BYTE scan, DWORD flags, UINT_PTR) {
  char line[128];
  std::snprintf(line, sizeof line, "key pid=%d vk=0x%02X scan=%u flags=0x%04X up=%d", static_cast<int>(::getpid()),
                vk, scan, flags, (flags & KEYEVENTF_KEYUP) ? 1 : 0);
  deliver(line);
}

void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, UINT_PTR) {
  long x = static_cast<int32_t>(dx), y = static_cast<int32_t>(dy);
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    MachineInfo info = machineInfo();
    x = static_cast<long>(static_cast<uint64_t>(dx & 0xFFFF) * static_cast<uint64_t>(info.screenWidth) / 65536);
    y = static_cast<long>(static_cast<uint64_t>(dy & 0xFFFF) * static_cast<uint64_t>(info.screenHeight) / 65536);
  }
  char line[160];
  std::snprintf(line, sizeof line, "mouse pid=%d flags=0x%04X dx=%d dy=%d x=%ld y=%ld data=%u",
                static_cast<int>(::getpid()), flags, static_cast<int32_t>(dx), static_cast<int32_t>(dy), x, y, data);
  deliver(line);
}

struct InputReceiver::Impl {
  int fd = -1;
  int wake[2] = {-1, -1};
  std::string path;
  Callback callback;
  std::thread thread;

  void run() {
    std::vector<char> buf(4096);
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) {
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n > 0 && callback) callback(std::string(buf.data(), static_cast<size_t>(n)));
      }
    }
  }
};

std::unique_ptr<InputReceiver> InputReceiver::open(Callback callback) {
  auto impl = std::make_unique<Impl>();
  std::string folder = inputReceiverFolder();
  std::string sessions = machinePath("sessions");
  ::mkdir(sessions.c_str(), 0755);
  ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0755);
  ::mkdir(folder.c_str(), 0755);
  impl->path = folder + "/" + std::to_string(::getpid()) + ".sock";
  sockaddr_un addr;
  if (!fillAddress(impl->path, &addr)) return nullptr;
  impl->fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (impl->fd < 0) return nullptr;
  ::unlink(impl->path.c_str());
  if (::bind(impl->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::pipe2(impl->wake, O_CLOEXEC) != 0) {
    ::close(impl->fd);
    return nullptr;
  }
  impl->callback = std::move(callback);
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<InputReceiver>(new InputReceiver(std::move(impl)));
}

InputReceiver::InputReceiver(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InputReceiver::~InputReceiver() {
  char c = 1;
  if (::write(impl_->wake[1], &c, 1) < 0) {
  }
  if (impl_->thread.joinable()) impl_->thread.join();
  ::close(impl_->fd);
  ::close(impl_->wake[0]);
  ::close(impl_->wake[1]);
  ::unlink(impl_->path.c_str());
}

const std::string& InputReceiver::path() const { return impl_->path; }

}  // namespace platform
