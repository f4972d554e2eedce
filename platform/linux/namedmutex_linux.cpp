#include "platform/namedmutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/sharedfolder.h"

namespace platform {

namespace detail {

struct MutexObject {
  std::string path;
  std::mutex lock;
  std::condition_variable changed;
  std::thread::id owner;  // empty when no thread of this process owns it
  unsigned depth = 0;     // 0 while the owner is still taking the file lock
  int fd = -1;
};

}  // namespace detail

namespace {

using detail::MutexObject;
using Clock = std::chrono::steady_clock;

std::mutex g_registryLock;
std::map<std::string, std::weak_ptr<MutexObject>>& registry() {
  static auto* objects = new std::map<std::string, std::weak_ptr<MutexObject>>();
  return *objects;
}

std::string encodeName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out.empty() ? std::string("%00") : out;
}

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

int sessionId() {
  if (const char* s = std::getenv("TESSALY_SESSION"); s && *s) return std::atoi(s);
  return machineInfo().consoleSessionId;
}

void releaseFile(MutexObject& o, bool clean) {
  if (o.fd < 0) return;
  if (clean && ::ftruncate(o.fd, 0) != 0) {
    // The hold still ends with the close; the next owner then sees an abandoned mutex.
  }
  ::close(o.fd);  // ends the flock
  o.fd = -1;
}

// The mutexes the current thread owns; whatever is still owned when the thread ends is left
// abandoned: the file lock goes, the owner mark stays in the file.
struct OwnedByThread {
  std::vector<std::shared_ptr<MutexObject>> objects;
  ~OwnedByThread() {
    for (auto& o : objects) {
      std::lock_guard<std::mutex> guard(o->lock);
      if (o->owner != std::this_thread::get_id()) continue;
      releaseFile(*o, false);
      o->owner = std::thread::id();
      o->depth = 0;
      o->changed.notify_all();
    }
  }
};

OwnedByThread& ownedByThread() {
  thread_local OwnedByThread owned;
  return owned;
}

// Gives up a claim that did not reach the file lock.
void dropClaim(MutexObject& o, int fd) {
  if (fd >= 0) ::close(fd);
  std::lock_guard<std::mutex> guard(o.lock);
  o.owner = std::thread::id();
  o.depth = 0;
  o.changed.notify_all();
}

}  // namespace

std::string namedObjectPath(const std::string& name, const std::string& extension) {
  std::string folder;
  std::string rest;
  if (startsWith(name, "Global\\")) {
    rest = name.substr(7);
    makeFolderWithMode(machinePath("objects"), kModePublicFolder);
    if (extension == ".shm") {
      // Sections are the system's alone (the logon screens' owner block): where only it writes.
      folder = machinePath("objects/system");
      if (!makeSystemFolder(folder, kModePublicFolder)) return std::string();
    } else {
      // Locks that every account shares; their files the system makes (install), or their maker.
      folder = machinePath("objects/global");
      makeFolderWithMode(folder, kModeSharedFolder);
    }
  } else {
    // The session's own names: in the account's folder, which no other account reaches.
    rest = startsWith(name, "Local\\") ? name.substr(6) : name;
    folder = accountPath("objects/session-" + std::to_string(sessionId()), true);
    if (folder.empty()) return std::string();
  }
  return folder + "/" + encodeName(rest) + extension;
}

NamedMutex::NamedMutex(const std::string& name) : name_(name) {
  std::string path = namedObjectPath(name, ".mutex");
  std::lock_guard<std::mutex> guard(g_registryLock);
  auto& objects = registry();
  auto it = objects.find(path);
  if (it != objects.end()) object_ = it->second.lock();
  if (!object_) {
    object_ = std::make_shared<MutexObject>();
    object_->path = path;
    objects[path] = object_;
  }
}

NamedMutex::~NamedMutex() = default;

const std::string& NamedMutex::path() const { return object_->path; }

WaitResult NamedMutex::wait(uint32_t timeoutMs) {
  MutexObject& o = *object_;
  const bool infinite = timeoutMs == kWaitInfinite;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
  const std::thread::id me = std::this_thread::get_id();

  {
    std::unique_lock<std::mutex> guard(o.lock);
    if (o.owner == me && o.depth > 0) {
      ++o.depth;
      return WaitResult::Acquired;
    }
    while (o.owner != std::thread::id()) {
      if (infinite) {
        o.changed.wait(guard);
      } else if (o.changed.wait_until(guard, deadline) == std::cv_status::timeout && o.owner != std::thread::id()) {
        return WaitResult::TimedOut;
      }
    }
    o.owner = me;  // claimed: the other threads of this process wait on the condition
    o.depth = 0;
  }

  // Readable by every account, written by its maker: a lock needs only a descriptor, so another
  // account opens it for reading and then leaves the owner mark alone. The file is the account's
  // own, the system's or (a shared name) one the system moved aside and made anew when another
  // account squatted it; a link, a FIFO or a folder is never opened.
  int fd = o.path.empty() ? -1 : openSharedEntry(o.path, O_RDWR | O_CREAT, 0644, EntryOwner::Account);
  if (fd < 0 && errno == EACCES) fd = openSharedEntry(o.path, O_RDONLY, 0, EntryOwner::Account);
  bool writable = false;
  if (fd >= 0) {
    struct stat made {};
    writable = ::fstat(fd, &made) == 0 && made.st_uid == ::geteuid();
    if (writable && (made.st_mode & 07777) != 0644) ::fchmod(fd, 0644);
  }
  if (fd < 0) {
    dropClaim(o, -1);
    return WaitResult::Failed;
  }
  if (infinite) {
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        dropClaim(o, fd);
        return WaitResult::Failed;
      }
    }
  } else {
    int pauseMs = 1;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        dropClaim(o, fd);
        return WaitResult::Failed;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        dropClaim(o, fd);
        return WaitResult::TimedOut;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(pauseMs, left)));
      pauseMs = std::min(pauseMs * 2, 10);
    }
  }

  struct stat st {};
  bool abandoned = ::fstat(fd, &st) == 0 && st.st_size > 0;
  char mark[32];
  int n = std::snprintf(mark, sizeof mark, "%ld\n", static_cast<long>(::getpid()));
  if (writable && (::ftruncate(fd, 0) != 0 || ::pwrite(fd, mark, static_cast<size_t>(n), 0) != n)) {
    // The mark only serves to detect an abandoned hold; the lock itself is held.
  }

  ownedByThread().objects.push_back(object_);
  std::lock_guard<std::mutex> guard(o.lock);
  o.fd = fd;
  o.depth = 1;
  return abandoned ? WaitResult::Abandoned : WaitResult::Acquired;
}

bool NamedMutex::release() {
  MutexObject& o = *object_;
  {
    std::lock_guard<std::mutex> guard(o.lock);
    if (o.owner != std::this_thread::get_id() || o.depth == 0) return false;
    if (--o.depth > 0) return true;
    releaseFile(o, true);
    o.owner = std::thread::id();
    o.changed.notify_all();
  }
  auto& owned = ownedByThread().objects;
  auto it = std::find(owned.begin(), owned.end(), object_);
  if (it != owned.end()) owned.erase(it);
  return true;
}

bool NamedMutex::ownedByCurrentThread() const {
  std::lock_guard<std::mutex> guard(object_->lock);
  return object_->owner == std::this_thread::get_id() && object_->depth > 0;
}

bool NamedMutex::heldInProcess() const {
  std::lock_guard<std::mutex> guard(object_->lock);
  return object_->owner != std::thread::id();
}

}  // namespace platform
