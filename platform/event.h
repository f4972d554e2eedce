// Events with timed waits (the Windows event objects the module link uses).
#pragma once

#include <condition_variable>
#include <mutex>

namespace platform {

enum class WaitResult { Signaled, TimedOut };

constexpr unsigned kWaitForever = 0xFFFFFFFFu;

class Event {
 public:
  // A manual-reset event stays signalled until reset(); an auto-reset one lets one wait through.
  explicit Event(bool manualReset = true, bool initiallySignaled = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void reset();
  bool isSet() const;
  // Waits up to ms (kWaitForever: no limit).
  WaitResult wait(unsigned ms);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool manual_;
  bool signaled_;
};

}  // namespace platform
