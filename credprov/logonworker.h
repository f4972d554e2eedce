// The seam for the fingerprint logon worker: the provider starts one per process through
// startLogonWorker() and stops it from its destructor. The worker's body (sensor access, banner,
// identification) lives behind FingerLogonWorker().
#pragma once

#include <atomic>
#include <memory>

namespace credprov {

class CFingerprintProvider;

class LogonWorker {
 public:
  virtual ~LogonWorker() = default;
  // Called after WorkerStopFlag is raised: makes the worker leave its loop and waits until its
  // thread is gone.
  virtual void stopAndJoin() = 0;
};

// Starts FingerLogonWorker(provider) on a thread of its own.
std::unique_ptr<LogonWorker> startLogonWorker(CFingerprintProvider* provider);

// The worker's body, run on its thread. It may read tile 0, fill it, set AutoLogonFlag and call
// provider->NotifyCredentialsChanged(); it leaves when WorkerStopFlag is raised.
void FingerLogonWorker(CFingerprintProvider* provider);

}  // namespace credprov
