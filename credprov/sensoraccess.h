// SensorAccess: opens the module through the fingerprint SDK and keeps at it until the module that
// answers is the one registered in the database, caches its identifier and template count,
// re-checks an identified finger against the template stored in the database, and runs the watch
// that cancels an identify once another logon process takes the sensor.
// SensorOwnerBlock: 64 bytes of shared memory "Global\KOVA_VELORIN_SHARE_0" naming the logon
// process that owns the sensor (its id as decimal UTF-16 digits, NUL-terminated).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/sharedmemory.h"

namespace credprov {

class FingerTipWindow;

class SensorOwnerBlock {
 public:
  static constexpr const char* kName = "Global\\KOVA_VELORIN_SHARE_0";
  static constexpr size_t kSize = 64;

  // The process-wide block: opens the section, or makes it when it does not exist.
  static SensorOwnerBlock& instance();

  // Writes this process's id into the block; false when the section cannot be mapped.
  bool claim();
  // The id text in the block; empty when the section cannot be mapped.
  std::u16string read();
  // True when the block names another process (or cannot be read).
  bool isSuperseded();
  const std::u16string& ownId() const { return ownId_; }

 private:
  SensorOwnerBlock();
  std::u16string ownId_;
  std::unique_ptr<platform::SharedSection> section_;
};

class SensorAccess {
 public:
  // The process-wide object (made when the library loads).
  static SensorAccess& instance();

  // Keeps the banner and returns once a module is open whose identifier is the database's, or
  // false when stopRequested() became true or another process claimed the sensor first.
  bool open(FingerTipWindow* banner);
  bool readModuleInfo();
  int enrollCount() const { return enrollCount_; }
  const std::string& moduleUid() const { return moduleUid_; }
  // The finger on the module page against the template stored for (sid, hand, finger).
  bool verify(int page, const std::string& sid, int hand, int finger);

  // The cancel watch: a thread that pauses 600 ms at a time until the owner block names another
  // process, then cancels the running identify once and ends. stopCancelWatch() ends it early and
  // waits for it.
  void startCancelWatch();
  void stopCancelWatch();
  bool cancelWatchRunning() const { return watchRunning_.load(); }

  // KOVA_Initialize on a thread of its own, checked every 30 ms, 11 times at most.
  bool initializeWithTimeout();
  // KOVA_Cancel, then KOVA_Uninitialize.
  void shutdown();
  // Pauses in steps of 1000 ms until WorkerStopFlag is raised or ms have passed.
  int waitUnlessStopped(unsigned ms);

  // Forgets the cached identifier and count (a test starting over in one process).
  void resetCache();

  SensorAccess() = default;

 private:
  void cancelWhenSuperseded();

  std::string moduleUid_;
  int enrollCount_ = -1;
  FingerTipWindow* banner_ = nullptr;
  std::thread watch_;
  std::atomic<bool> watchStop_{false};
  std::atomic<bool> watchRunning_{false};
};

// True once the worker was asked to stop (WorkerStopFlag, or the stop request of the thread's
// owner, which the worker's one clearing of WorkerStopFlag does not take back).
bool stopRequested();
// Pauses ms, in short steps, ending early when stopRequested() becomes true; false then.
bool pauseUnlessStopped(unsigned ms);

}  // namespace credprov
