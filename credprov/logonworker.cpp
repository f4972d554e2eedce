#include "credprov/logonworker.h"

#include <thread>

#include "credprov/common.h"
#include "credprov/provider.h"
#include "credprov/workercontrol.h"

namespace credprov {

namespace {

class ThreadWorker final : public LogonWorker {
 public:
  explicit ThreadWorker(CFingerprintProvider* provider) : thread_(FingerLogonWorker, provider) {}
  ~ThreadWorker() override { stopAndJoin(); }
  void stopAndJoin() override {
    // A worker waiting for a finger or for the module is woken; FingerLogonWorker is in
    // fingerlogonworker.cpp.
    requestWorkerStop();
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

}  // namespace credprov
