#include "platform/sessionwindow.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/files.h"
#include "platform/machinelog.h"
#include "platform/sessionnotify.h"

namespace platform {

namespace {

const char kSock[] = ".sock";
const char kTitle[] = ".title";

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string titlePathOf(const std::string& socketPath) {
  return socketPath.substr(0, socketPath.size() - (sizeof kSock - 1)) + kTitle;
}

bool fillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

// A datagram socket with nobody bound behind it refuses the connection.
bool listening(const std::string& socketPath) {
  sockaddr_un addr;
  if (!fillAddress(socketPath, &addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

std::string readTitle(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string title = s.str();
  if (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

}  // namespace

bool setWindowTitle(const SessionNotifyReceiver& receiver, const std::string& title) {
  const std::string& socketPath = receiver.path();
  if (!endsWith(socketPath, kSock)) return false;
  const std::string path = titlePathOf(socketPath);
  if (title.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  if (title.find('\n') != std::string::npos) return false;
  if (!replaceFile(path, title + "\n")) return false;
  return ::chmod(path.c_str(), 0644) == 0;
}

SessionWindow findWindow(const std::string& title, int sessionId) {
  if (sessionId < 0) sessionId = currentSessionId();
  const std::string folder = sessionNotifyFolder(sessionId);
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (endsWith(name, kTitle)) names.push_back(name.substr(0, name.size() - (sizeof kTitle - 1)));
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string base = folder + "/" + name;
    if (readTitle(base + kTitle) != title) continue;
    if (!listening(base + kSock)) continue;
    return SessionWindow{name, base + kSock};
  }
  return SessionWindow{};
}

bool postWindowMessage(const SessionWindow& window, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (!window.valid()) return false;
  WindowMessage m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  const std::string line = formatWindowMessage(m);
  bool delivered = false;
  sockaddr_un addr;
  if (fillAddress(window.socket, &addr)) {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
      delivered = ::sendto(fd, line.data(), line.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                           sizeof addr) == static_cast<ssize_t>(line.size());
      ::close(fd);
    }
  }
  appendMachineLog("session", "post window=" + window.name + " title=" + readTitle(titlePathOf(window.socket)) +
                                  " " + line + " delivered=" + (delivered ? "1" : "0"));
  return delivered;
}

}  // namespace platform
