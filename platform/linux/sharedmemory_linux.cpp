#include "platform/sharedmemory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/namedmutex.h"
#include "platform/sharedfolder.h"

namespace platform {

namespace {

size_t fileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// True when no other handle holds the file (this descriptor then holds it alone, exclusively).
bool aloneOn(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool holdShared(int fd) {
  int rc;
  do rc = ::flock(fd, LOCK_SH);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

std::unique_ptr<SharedSection> SharedSection::open(const std::string& name) {
  std::string path = namedObjectPath(name, ".shm");
  // Only a section file of this account is one: never another account's, a link or a FIFO.
  int fd = path.empty() ? -1 : openSharedEntry(path, O_RDWR, 0, EntryOwner::Self);
  if (fd < 0) return nullptr;
  // A file that no handle holds is what a section leaves behind when its last handle closed.
  if (aloneOn(fd) || !holdShared(fd)) {
    ::close(fd);
    return nullptr;
  }
  size_t size = fileSize(fd);
  if (size == 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SharedSection>(new SharedSection(fd, size, path));
}

std::unique_ptr<SharedSection> SharedSection::create(const std::string& name, size_t size, bool* existed) {
  if (existed) *existed = false;
  if (size == 0) return nullptr;
  std::string path = namedObjectPath(name, ".shm");
  // Readable and writable by the account that makes it only (the logon screens run under one
  // account); an entry another account made is moved aside by the system, never used.
  int fd = path.empty() ? -1 : openSharedEntry(path, O_RDWR | O_CREAT, 0600, EntryOwner::Self);
  if (fd < 0) return nullptr;
  if (aloneOn(fd)) {
    // A new section: zero-filled.
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0 || !holdShared(fd)) {
      ::close(fd);
      return nullptr;
    }
  } else {
    if (!holdShared(fd)) {
      ::close(fd);
      return nullptr;
    }
    if (existed) *existed = true;
    size_t have = fileSize(fd);
    if (have) size = have;
  }
  return std::unique_ptr<SharedSection>(new SharedSection(fd, size, path));
}

SharedSection::~SharedSection() {
  if (fd_ >= 0) ::close(fd_);
}

void* SharedSection::map() {
  void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool SharedSection::unmap(void* view) { return view && ::munmap(view, size_) == 0; }

bool SharedSection::flush(void* view, size_t bytes) {
  if (!view) return false;
  if (bytes == 0 || bytes > size_) bytes = size_;
  return ::msync(view, bytes, MS_SYNC) == 0;
}

}  // namespace platform
