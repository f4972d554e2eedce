#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace platform {

bool readBoundedFile(const std::string& path, size_t maxBytes, std::string* content, std::string* error) {
  auto failed = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  // Non-blocking, so that a FIFO planted under the name does not hold the reader in open().
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return failed(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    return failed(folder ? "is a folder" : "is not a regular file");
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    ::close(fd);
    return failed("is larger than " + std::to_string(maxBytes) + " bytes");
  }
  std::string data;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return failed(std::strerror(e));
    }
    if (n == 0) break;
    // A file that grows while it is read (or one whose size says nothing, as in /proc) is held
    // to the bound all the same.
    if (data.size() + static_cast<size_t>(n) > maxBytes) {
      ::close(fd);
      return failed("is larger than " + std::to_string(maxBytes) + " bytes");
    }
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  *content = std::move(data);
  return true;
}

}  // namespace platform
