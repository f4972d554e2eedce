// A named mutex shared by threads and processes of one machine (CreateMutex / OpenMutex,
// WaitForSingleObject, ReleaseMutex). No Qt here: the credential provider uses it as well.
//
// Semantics kept from Windows:
// - it excludes other threads of this process and other processes;
// - it is owned by one thread, and recursive for that thread (each successful wait needs one
//   release by the same thread);
// - when the owner ends without releasing it (its thread ends, or its process dies or is
//   killed), the mutex becomes free and the next successful wait reports Abandoned (the waiter
//   owns the mutex then, as after Acquired);
// - a timed wait that runs out reports TimedOut, distinct from every other result.
// Several NamedMutex objects of one name in one process are handles to the same mutex.
//
// Names: "Global\name" is machine-wide: <machine>/objects/global/<name>.mutex (a folder every
// account shares). "Local\name" and plain names belong to the session of the process, in the
// account's own folder: <machine>/users/<uid>/objects/session-<id>/<name>.mutex (sharedfolder.h),
// where <id> is $TESSALY_SESSION when set, else the machine's console session. Characters other
// than letters, digits, '.', '_' and '-' are written as %XX in the file name.
//
// Across processes the file is locked with flock on a descriptor opened afresh for every first
// acquisition (closed on exec, so started programs never inherit the hold); while it is held the
// file names the owner's process, and a release empties it, so a non-empty file found by the next
// owner means the last one did not release.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class WaitResult {
  Acquired,   // WAIT_OBJECT_0
  Abandoned,  // WAIT_ABANDONED: owned now, the previous owner ended without releasing
  TimedOut,   // WAIT_TIMEOUT: not owned
  Failed,     // WAIT_FAILED: the object file cannot be opened; not owned
};

constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;  // INFINITE

// True for Acquired and Abandoned: the caller owns the mutex.
inline bool owns(WaitResult r) { return r == WaitResult::Acquired || r == WaitResult::Abandoned; }

// The file that stands for a named object of the machine ("Global\x", "Local\x", "x") with the
// given extension (".mutex"; ".shm": a "Global\" section is in the system's objects/system).
// Creates its folder; "" when the folder cannot be had (an ordinary account without its own).
std::string namedObjectPath(const std::string& name, const std::string& extension);

namespace detail {
struct MutexObject;
}

class NamedMutex {
 public:
  // CreateMutex(nullptr, FALSE, name): opens or creates the mutex, not owned.
  explicit NamedMutex(const std::string& name);
  // Closing a handle does not release a hold (as CloseHandle); the hold ends with its thread.
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  const std::string& name() const { return name_; }
  // The object file behind the name.
  const std::string& path() const;

  // WaitForSingleObject. timeoutMs 0 tries once; kWaitInfinite waits without limit.
  WaitResult wait(uint32_t timeoutMs = kWaitInfinite);
  bool tryLock() { return owns(wait(0)); }
  // ReleaseMutex: false when the calling thread does not own the mutex.
  bool release();
  // True when the calling thread owns the mutex.
  bool ownedByCurrentThread() const;
  // True when some thread of this process owns it (or is taking it over from another process).
  bool heldInProcess() const;

 private:
  std::string name_;
  std::shared_ptr<detail::MutexObject> object_;
};

// Holds a NamedMutex for a scope: waits (timeoutMs) in the constructor, releases in the
// destructor when the wait succeeded.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(NamedMutex& mutex, uint32_t timeoutMs = kWaitInfinite)
      : mutex_(mutex), result_(mutex.wait(timeoutMs)) {}
  ~NamedMutexLock() {
    if (owns(result_)) mutex_.release();
  }
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

  bool owned() const { return owns(result_); }
  WaitResult result() const { return result_; }

 private:
  NamedMutex& mutex_;
  WaitResult result_;
};

}  // namespace platform
