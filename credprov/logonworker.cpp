#include "credprov/logonworker.h"

#include <thread>

#include "credprov/common.h"
#include "credprov/provider.h"

namespace credprov {

namespace {

class ThreadWorker final : public LogonWorker {
 public:
  explicit ThreadWorker(CFingerprintProvider* provider) : thread_(FingerLogonWorker, provider) {}
  ~ThreadWorker() override { stopAndJoin(); }
  void stopAndJoin() override {
    if (thread_.joinable()) thread_.join();
  }

 private:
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

// The fingerprint work (sensor, identification, banner) comes with the sensor access; until then
// the thread only announces itself.
void FingerLogonWorker(CFingerprintProvider* provider) {
  (void)provider;
  debugLog("Cred: FingerLogonWorker started");
}

}  // namespace credprov
