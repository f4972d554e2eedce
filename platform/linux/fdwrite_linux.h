// Writes all of a byte string to a file descriptor (a file, a pipe, a terminal), again after an
// interrupted or short write; false when the descriptor takes no more.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

inline bool writeFully(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform
