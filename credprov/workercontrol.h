// What the provider, the COM server and the fingerprint logon thread share about the library's
// own threads: the stop request, and whether any of them still runs (the library must not be
// unloaded then). A caller that unloads it regardless after releasing every object finds the
// banner's threads stopped and joined while the library is taken down (see tipbanner.cpp).
#pragma once

#include <atomic>

namespace credprov {

// Raised (with WorkerStopFlag) by whoever stops the worker; never cleared by the worker.
std::atomic<bool>& workerStopRequest();
// Raises the stop request, cancels a waiting identify and wakes a pause; the caller then joins
// the thread.
void requestWorkerStop();
// Waits up to ms for the stop request.
void waitForStopRequest(unsigned ms);

// The worker marks itself running for the time of its body.
void setWorkerRunning(bool running);
// True while the worker, the cancel watch or the banner's threads run.
bool libraryThreadsRunning();

}  // namespace credprov
