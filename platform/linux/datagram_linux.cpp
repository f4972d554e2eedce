#include "platform/linux/datagram_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/accounts.h"
#include "platform/files.h"
#include "platform/sharedfolder.h"

namespace platform {

namespace {

bool fillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

bool endsWithSock(const std::string& name) { return name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0; }

// A receiver this process may deliver to: a socket of its own account (the system: any).
bool mayDeliverTo(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  return actsAsSystem() || st.st_uid == ::geteuid();
}

}  // namespace

int sendToReceivers(const std::string& folder, const std::string& message, std::string* error) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    if (errno == ENOENT) return 0;
    if (error) *error = "cannot read " + folder + ": " + std::strerror(errno);
    return -1;
  }
  int reached = 0;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0) {
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (!endsWithSock(name) || !mayDeliverTo(folder + "/" + name)) continue;
      sockaddr_un addr;
      if (!fillAddress(folder + "/" + name, &addr)) continue;
      if (::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ==
          static_cast<ssize_t>(message.size()))
        ++reached;
    }
    ::close(fd);
  }
  ::closedir(dir);
  return reached;
}

bool sendToReceiver(const std::string& path, const std::string& message) {
  sockaddr_un addr;
  if (!mayDeliverTo(path) || !fillAddress(path, &addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const bool sent = ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                             sizeof addr) == static_cast<ssize_t>(message.size());
  ::close(fd);
  return sent;
}

bool receiverListening(const std::string& path) {
  sockaddr_un addr;
  if (!fillAddress(path, &addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

std::unique_ptr<DatagramReceiver> DatagramReceiver::open(const std::string& path, size_t bufferSize,
                                                         Callback callback) {
  sockaddr_un addr;
  if (!fillAddress(path, &addr)) return nullptr;
  std::unique_ptr<DatagramReceiver> r(new DatagramReceiver());
  r->path_ = path;
  r->fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (r->fd_ < 0) return nullptr;
  const int on = 1;
  bool bound = ::setsockopt(r->fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0;
  if (bound) {
    ::unlink(path.c_str());  // a receiver of an ended process of this id
    bound = ::bind(r->fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // A folder squatting the name: the system moves it aside.
    if (!bound && errno == EADDRINUSE && moveAside(path))
      bound = ::bind(r->fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  if (bound) {
    // Its own mode, not the umask's; the system's receiver in an account's folder is that account's.
    bound = ::chmod(path.c_str(), 0600) == 0;
    const unsigned owner = accountUid();
    if (bound && actsAsSystem() && owner != 0 && path.rfind(accountFolderOf(owner) + "/", 0) == 0)
      bound = ::lchown(path.c_str(), owner, static_cast<gid_t>(-1)) == 0;
    if (!bound) ::unlink(path.c_str());
  }
  if (!bound || ::pipe2(r->wake_, O_CLOEXEC) != 0) {
    ::close(r->fd_);
    r->fd_ = -1;
    return nullptr;
  }
  r->callback_ = std::move(callback);
  DatagramReceiver* raw = r.get();
  r->thread_ = std::thread([raw, bufferSize] { raw->run(bufferSize); });
  return r;
}

void DatagramReceiver::run(size_t bufferSize) {
  std::vector<char> buf(bufferSize);
  const uid_t self = ::geteuid();
  const uid_t account = accountUid();
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (fds[0].revents & POLLIN) {
      iovec iov{buf.data(), buf.size()};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      ssize_t n = ::recvmsg(fd_, &msg, 0);
      if (n <= 0) continue;
      bool fromOwn = false;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS) continue;
        ucred cred{};
        std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
        fromOwn = cred.uid == self || cred.uid == 0 || cred.uid == account;
      }
      if (fromOwn && callback_) callback_(std::string(buf.data(), static_cast<size_t>(n)));
    }
  }
}

DatagramReceiver::~DatagramReceiver() {
  if (thread_.joinable()) {
    char c = 1;
    if (::write(wake_[1], &c, 1) < 0) {
    }
    thread_.join();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  for (int w : wake_)
    if (w >= 0) ::close(w);
}

}  // namespace platform
