// What the socket links (USB, UDisk and the control socket) share: a listening Unix socket whose
// connections are each served on a thread of their own.
#include <sys/socket.h>
#include <unistd.h>

#include "platform/devicewire.h"
#include "tools/modsim/sim.h"

namespace modsim {

void acceptConnections(int listenFd, std::function<void(int fd)> serve) {
  std::thread([listenFd, serve] {
    for (;;) {
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::thread([serve, fd] {
        serve(fd);
        ::close(fd);
      }).detach();
    }
  }).detach();
}

bool startSocketLink(Module& m, const std::string& file, const std::string& kind, std::function<void(int fd)> serve,
                     std::string* error) {
  std::string path = m.options.runDir + "/" + file;
  int fd = platform::wire::listenUnix(path);
  if (fd < 0) {
    *error = "cannot listen on " + path;
    return false;
  }
  m.setEntry(kind, path);
  acceptConnections(fd, std::move(serve));
  return true;
}

}  // namespace modsim
