#include "credprov/logonworker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "credprov/common.h"
#include "credprov/provider.h"
#include "credprov/workercontrol.h"
#include "touchlink/touchlink.h"

namespace credprov {

namespace {

class ThreadWorker final : public LogonWorker {
 public:
  explicit ThreadWorker(CFingerprintProvider* provider)
      : thread_([this, provider] {
          FingerLogonWorker(provider);
          {
            std::lock_guard<std::mutex> guard(lock_);
            ended_ = true;
          }
          endedChanged_.notify_all();
        }) {}
  ~ThreadWorker() override { stopAndJoin(); }
  void stopAndJoin() override {
    // A worker waiting for a finger or for the module is woken; FingerLogonWorker is in
    // fingerlogonworker.cpp.
    requestWorkerStop();
    // An identify forgets a cancel that comes before its first capture is done, so the cancel
    // is repeated until the worker has left. The logon screen's thread waits here only as long
    // as the worker takes to leave, not a whole repeat period.
    if (thread_.joinable()) {
      std::unique_lock<std::mutex> guard(lock_);
      while (!endedChanged_.wait_for(guard, std::chrono::milliseconds(kCancelRepeatMs), [this] { return ended_; })) {
        guard.unlock();
        KOVA_Cancel();
        guard.lock();
      }
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  static constexpr unsigned kCancelRepeatMs = 20;
  std::mutex lock_;
  std::condition_variable endedChanged_;
  bool ended_ = false;  // under lock_
  std::thread thread_;
};

}  // namespace

std::unique_ptr<LogonWorker> startLogonWorker(CFingerprintProvider* provider) {
  try {
    return std::make_unique<ThreadWorker>(provider);
  } catch (const std::exception&) {
    debugLog("Cred: the fingerprint logon thread cannot be started");
    return nullptr;
  }
}

}  // namespace credprov
