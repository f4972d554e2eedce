#include "credprov/logonworker.h"

#include <atomic>
#include <thread>

#include "credprov/common.h"
#include "credprov/provider.h"
#include "credprov/workercontrol.h"
#include "platform/clock.h"
#include "touchlink/touchlink.h"

namespace credprov {

namespace {

class ThreadWorker final : public LogonWorker {
 public:
  explicit ThreadWorker(CFingerprintProvider* provider)
      : thread_([this, provider] {
          FingerLogonWorker(provider);
          ended_ = true;
        }) {}
  ~ThreadWorker() override { stopAndJoin(); }
  void stopAndJoin() override {
    // A worker waiting for a finger or for the module is woken; FingerLogonWorker is in
    // fingerlogonworker.cpp.
    requestWorkerStop();
    // An identify forgets a cancel that comes before its first capture is done, so the cancel
    // is repeated until the worker has left.
    while (thread_.joinable() && !ended_.load()) {
      platform::sleepMs(kCancelRepeatMs);
      KOVA_Cancel();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  static constexpr unsigned kCancelRepeatMs = 20;
  std::atomic<bool> ended_{false};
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
