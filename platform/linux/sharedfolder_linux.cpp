#include "platform/sharedfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/accounts.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace platform {

namespace {

// The Linux user whose folder users/<uid>/ path lies in; false outside the accounts' folders.
bool folderUidOf(const std::string& path, uid_t* uid) {
  const std::string users = machinePath("users/");
  if (path.compare(0, users.size(), users) != 0) return false;
  const size_t end = path.find('/', users.size());
  const std::string digits =
      path.substr(users.size(), end == std::string::npos ? std::string::npos : end - users.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 10) return false;
  *uid = static_cast<uid_t>(std::strtoul(digits.c_str(), nullptr, 10));
  return true;
}

bool ownerFits(const std::string& path, const struct stat& st, EntryOwner owner) {
  uid_t folderUid = 0;
  switch (owner) {
    case EntryOwner::Self:
      return st.st_uid == ::geteuid();
    case EntryOwner::Account:
      // Only the account and the system can add entries to the account's folder.
      return st.st_uid == ::geteuid() || st.st_uid == 0 || st.st_uid == accountUid() ||
             (folderUidOf(path, &folderUid) && st.st_uid == folderUid);
    case EntryOwner::Anyone:
      return true;
  }
  return false;
}

int blocking(int fd) {
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// An errno of open that says the entry is not a file of ours at all: a link (O_NOFOLLOW), a FIFO
// without a reader or a socket (O_NONBLOCK), a folder opened for writing.
bool notAFile(int err) { return err == ELOOP || err == ENXIO || err == EISDIR || err == EOPNOTSUPP; }

void giveTo(const std::string& path, unsigned uid) {
  if (actsAsSystem() && uid != 0 && ::lchown(path.c_str(), uid, static_cast<gid_t>(-1)) != 0) {
    // The folder stays the system's; the account's processes then cannot use it.
  }
}

// mkdir with mode whatever the umask; true when it was made.
bool makeOne(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) != 0) return false;
  ::chmod(path.c_str(), mode);
  return true;
}

}  // namespace

int openSharedEntry(const std::string& path, int flags, mode_t mode, EntryOwner owner) {
  const bool create = (flags & O_CREAT) != 0;
  const int base = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (create) {
      int fd = ::open(path.c_str(), base | O_CREAT | O_EXCL, mode & 0777);
      if (fd >= 0) {
        ::fchmod(fd, mode);
        return blocking(fd);
      }
      if (errno != EEXIST) return -1;
    }
    int fd = ::open(path.c_str(), base);
    if (fd < 0) {
      if (errno == ENOENT && create) continue;  // removed in between: make it
      if (!notAFile(errno)) return -1;
    } else {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && ownerFits(path, st, owner))
        return blocking(fd);
      ::close(fd);
    }
    // Squatted: never used.
    if (!moveAside(path)) {
      errno = EPERM;
      return -1;
    }
    if (!create) {
      errno = ENOENT;
      return -1;
    }
  }
  errno = EPERM;
  return -1;
}

bool readSharedEntry(const std::string& path, EntryOwner owner, size_t maxBytes, std::string* content) {
  int fd = openSharedEntry(path, O_RDONLY, 0, owner);
  if (fd < 0) return false;
  std::string out;
  const bool ok = readBoundedFd(fd, maxBytes, &out) == 0;
  ::close(fd);
  if (ok && content) *content = std::move(out);
  return ok;
}

bool moveAside(const std::string& path) {
  if (!actsAsSystem()) return false;
  static std::atomic<unsigned> counter{0};
  const std::string aside = path + ".squatted-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return std::rename(path.c_str(), aside.c_str()) == 0 || errno == ENOENT;
}

unsigned accountUid() {
  if (!actsAsSystem()) return ::getuid();
  unsigned uid = 0;
  return linuxUidOfAccount(currentUserName(), &uid) ? uid : ::geteuid();
}

std::string accountFolderOf(unsigned uid) { return machinePath("users/" + std::to_string(uid)); }

bool makeAccountFolder(unsigned uid, const std::string& relative, std::string* error) {
  auto failed = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  const std::string users = machinePath("users");
  if (makeOne(users, kModePublicFolder)) {
    // a machine made before the accounts' folders: the system or the administrator makes it
  }
  std::string path = accountFolderOf(uid);
  if (makeOne(path, kModePrivateFolder)) giveTo(path, uid);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return failed("cannot create " + path + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid)
    return failed(path + " is not the private folder of Linux user " + std::to_string(uid));
  if ((st.st_mode & 07777) != kModePrivateFolder) {
    if (st.st_uid != ::geteuid() && !actsAsSystem()) return failed(path + " is open to other accounts");
    ::chmod(path.c_str(), kModePrivateFolder);
  }
  size_t pos = 0;
  while (pos < relative.size()) {
    size_t slash = relative.find('/', pos);
    if (slash == std::string::npos) slash = relative.size();
    if (slash > pos) {
      path += "/" + relative.substr(pos, slash - pos);
      if (makeOne(path, kModePrivateFolder)) giveTo(path, uid);
      if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return failed("cannot create " + path + ": " + (errno ? std::strerror(errno) : "not a folder"));
    }
    pos = slash + 1;
  }
  return true;
}

std::string accountPath(const std::string& relative, bool create, std::string* error) {
  const unsigned uid = accountUid();
  errno = 0;
  if (create && !makeAccountFolder(uid, relative, error)) return std::string();
  const std::string base = accountFolderOf(uid);
  return relative.empty() ? base : base + "/" + relative;
}

bool makeSystemFolder(const std::string& path, mode_t mode, std::string* error) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (makeOne(path, mode)) return true;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      break;
    }
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
      if ((st.st_mode & 07777) != mode) ::chmod(path.c_str(), mode);
      return true;
    }
    // A folder the system made serves an ordinary process too.
    if (S_ISDIR(st.st_mode) && st.st_uid == 0 && !actsAsSystem()) return true;
    if (!moveAside(path)) break;
  }
  if (error) *error = "cannot create " + path + ": " + (errno ? std::strerror(errno) : "taken by another account");
  return false;
}

}  // namespace platform
