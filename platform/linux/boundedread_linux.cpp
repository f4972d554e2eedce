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
  const std::string tooLarge = "is larger than " + std::to_string(maxBytes) + " bytes";
  // What is not a regular file is refused before it is opened (a device is never opened), and
  // again after: the name may have changed in between.
  auto refused = [&](const struct stat& st) -> const char* {
    if (S_ISDIR(st.st_mode)) return "is a folder";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    return st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes ? tooLarge.c_str() : nullptr;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return failed(std::strerror(errno));
  if (const char* why = refused(st)) return failed(why);
  // Non-blocking, so that a FIFO planted under the name meanwhile does not hold the reader in open().
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return failed(std::strerror(errno));
  const char* why = ::fstat(fd, &st) != 0 ? "cannot be examined" : refused(st);
  if (why) {
    ::close(fd);
    return failed(why);
  }
  const int e = readBoundedFd(fd, maxBytes, content);
  ::close(fd);
  if (e == EFBIG) return failed(tooLarge);
  if (e != 0) return failed(std::strerror(e));
  return true;
}

int readBoundedFd(int fd, size_t maxBytes, std::string* content) {
  std::string data;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    // A file that grows while it is read (or one whose size says nothing, as in /proc) is held
    // to the bound all the same.
    if (data.size() + static_cast<size_t>(n) > maxBytes) return EFBIG;
    data.append(buf, static_cast<size_t>(n));
  }
  *content = std::move(data);
  return 0;
}

}  // namespace platform
