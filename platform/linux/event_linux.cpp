#include "platform/event.h"

#include <chrono>

namespace platform {

Event::Event(bool manualReset, bool initiallySignaled) : manual_(manualReset), signaled_(initiallySignaled) {}

void Event::set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    signaled_ = true;
  }
  if (manual_) {
    cv_.notify_all();
  } else {
    cv_.notify_one();
  }
}

void Event::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signaled_ = false;
}

bool Event::isSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signaled_;
}

WaitResult Event::wait(unsigned ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [this] { return signaled_; };
  if (ms == kWaitForever) {
    cv_.wait(lock, ready);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), ready)) {
    return WaitResult::TimedOut;
  }
  if (!manual_) signaled_ = false;
  return WaitResult::Signaled;
}

}  // namespace platform
