#include "platform/accounts.h"
#include "platform/files.h"
#include "platform/linux/fdwrite_linux.h"
#include "platform/sharedfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

void syncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

bool makeFolders(const std::string& path, std::string* error, mode_t mode) {
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string partial = path.substr(0, next);
    if (!partial.empty()) {
      if (::mkdir(partial.c_str(), mode) == 0) {
        ::chmod(partial.c_str(), mode);  // the umask took bits away
      } else if (errno != EEXIST) {
        if (error) *error = "cannot create " + partial + ": " + std::strerror(errno);
        return false;
      }
    }
    pos = next + 1;
  }
  return true;
}

bool makeFolderWithMode(const std::string& path, mode_t mode, std::string* error) {
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = path + " is not a folder";
    return false;
  }
  if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode) ::chmod(path.c_str(), mode);
  return true;
}

bool replaceFile(const std::string& path, const std::string& content, mode_t mode, uid_t owner) {
  static std::atomic<unsigned> counter{0};
  std::string tmp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 0777);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0 && writeFully(fd, content) && ::fsync(fd) == 0;
  if (ok && owner != static_cast<uid_t>(-1) && owner != ::geteuid() && actsAsSystem())
    ok = ::fchown(fd, owner, static_cast<gid_t>(-1)) == 0 && ::fchmod(fd, mode) == 0;
  ok = ::close(fd) == 0 && ok;
  bool renamed = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
  if (ok && !renamed && (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) && moveAside(path))
    renamed = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!renamed) {
    std::remove(tmp.c_str());
    return false;
  }
  syncFolderOf(path);
  return true;
}

bool settleFile(const std::string& path, mode_t mode) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace platform
