// A process-wide hook that replaces a default behaviour (tests, the desktop program): set and read
// under a lock, and called by the reader outside it.
#pragma once

#include <mutex>
#include <utility>

namespace platform {

template <typename Hook>
class HookSlot {
 public:
  // Sets hook (empty: the default again) and returns the one it replaces.
  Hook exchange(Hook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    Hook previous = std::move(hook_);
    hook_ = std::move(hook);
    return previous;
  }
  Hook get() {
    std::lock_guard<std::mutex> lock(mutex_);
    return hook_;
  }

 private:
  std::mutex mutex_;
  Hook hook_;
};

}  // namespace platform
