// What the provider, the COM server and the fingerprint logon thread share about the library's
// own threads: the stop request, whether any of them still runs (the library must not be unloaded
// then), and the pin that keeps the library loaded once it has started a thread.
#pragma once

#include <atomic>

namespace credprov {

// Raised (with WorkerStopFlag) by whoever stops the worker; never cleared by the worker.
std::atomic<bool>& workerStopRequest();
// Raises the stop request, cancels a waiting identify; the caller then joins the thread.
void requestWorkerStop();

// The worker marks itself running for the time of its body.
void setWorkerRunning(bool running);
// True while the worker, the cancel watch or the banner's threads run.
bool libraryThreadsRunning();

// Keeps the library loaded until the process ends (a dlclose then leaves it in place), so that
// threads it started never run in unloaded code.
void pinLibrary();

}  // namespace credprov
