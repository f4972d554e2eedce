#include "platform/sessionnotify.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/machinelog.h"

namespace platform {

namespace {

bool fillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

bool endsWithSock(const std::string& name) {
  return name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0;
}

std::atomic<unsigned> g_receiverSerial{0};

}  // namespace

std::string formatWindowMessage(const WindowMessage& m) {
  char line[96];
  std::snprintf(line, sizeof line, "msg=0x%04" PRIX32 " wparam=%" PRIu64 " lparam=%" PRId64, m.message, m.wParam,
                m.lParam);
  return line;
}

bool parseWindowMessage(const std::string& line, WindowMessage* out) {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  int used = 0;
  if (std::sscanf(line.c_str(), "msg=0x%" SCNx32 " wparam=%" SCNu64 " lparam=%" SCNd64 "%n", &message, &wParam,
                  &lParam, &used) != 3)
    return false;
  if (static_cast<size_t>(used) != line.size()) return false;
  out->hwnd = 0;
  out->message = message;
  out->wParam = wParam;
  out->lParam = lParam;
  return true;
}

int currentSessionId() {
  if (const char* s = std::getenv("TESSALY_SESSION"); s && *s) return std::atoi(s);
  return machineInfo().consoleSessionId;
}

std::string sessionNotifyFolder(int sessionId) {
  return machinePath("sessions/" + std::to_string(sessionId) + "/notify");
}

int sendSessionEvent(int sessionId, int eventCode, std::string* error) {
  WindowMessage m;
  m.message = WM_WTSSESSION_CHANGE;
  m.wParam = static_cast<uint64_t>(eventCode);
  m.lParam = sessionId;
  std::string line = formatWindowMessage(m);
  std::string folder = sessionNotifyFolder(sessionId);
  int reached = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir) {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
      while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (!endsWithSock(name)) continue;
        sockaddr_un addr;
        if (!fillAddress(folder + "/" + name, &addr)) continue;
        if (::sendto(fd, line.data(), line.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ==
            static_cast<ssize_t>(line.size()))
          ++reached;
      }
      ::close(fd);
    }
    ::closedir(dir);
  } else if (errno != ENOENT) {
    if (error) *error = "cannot read " + folder + ": " + std::strerror(errno);
    return -1;
  }
  appendMachineLog("session", "session=" + std::to_string(sessionId) + " " + line + " receivers=" +
                                  std::to_string(reached));
  return reached;
}

struct SessionNotifyReceiver::Impl {
  int fd = -1;
  int wake[2] = {-1, -1};
  std::string path;
  Callback callback;
  std::thread thread;

  void run() {
    std::vector<char> buf(512);
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) {
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        WindowMessage m;
        if (n > 0 && callback && parseWindowMessage(std::string(buf.data(), static_cast<size_t>(n)), &m)) callback(m);
      }
    }
  }
};

std::unique_ptr<SessionNotifyReceiver> SessionNotifyReceiver::open(Callback callback, int sessionId) {
  if (sessionId < 0) sessionId = currentSessionId();
  auto impl = std::make_unique<Impl>();
  std::string folder = sessionNotifyFolder(sessionId);
  ::mkdir(machinePath("sessions").c_str(), 0755);
  ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0755);
  ::mkdir(folder.c_str(), 0755);
  impl->path = folder + "/" + std::to_string(::getpid()) + "-" + std::to_string(g_receiverSerial++) + ".sock";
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
  return std::unique_ptr<SessionNotifyReceiver>(new SessionNotifyReceiver(std::move(impl)));
}

SessionNotifyReceiver::SessionNotifyReceiver(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SessionNotifyReceiver::~SessionNotifyReceiver() {
  char c = 1;
  if (::write(impl_->wake[1], &c, 1) < 0) {
  }
  if (impl_->thread.joinable()) impl_->thread.join();
  ::close(impl_->fd);
  ::close(impl_->wake[0]);
  ::close(impl_->wake[1]);
  ::unlink(impl_->path.c_str());
}

const std::string& SessionNotifyReceiver::path() const { return impl_->path; }

}  // namespace platform
