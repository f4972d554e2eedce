// The control socket: text lines in, one answer line out for each.
#include <unistd.h>

#include "platform/devicewire.h"
#include "tools/modsim/sim.h"

namespace modsim {

namespace {

void serveConnection(Module& m, int fd) {
  std::string pending;
  char buf[1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    pending.append(buf, static_cast<size_t>(n));
    if (pending.size() > 65536) return;  // no line is that long
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      std::string answer = controlLine(m, line) + "\n";
      if (!platform::wire::writeAll(fd, answer.data(), answer.size())) return;
    }
  }
}

}  // namespace

bool startControl(Module& m, std::string* error) {
  int fd = platform::wire::listenUnix(m.options.controlPath);
  if (fd < 0) {
    *error = "cannot listen on the control socket " + m.options.controlPath;
    return false;
  }
  acceptConnections(fd, [&m](int c) { serveConnection(m, c); });
  return true;
}

}  // namespace modsim
