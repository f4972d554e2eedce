#include "credprov/workercontrol.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "credprov/common.h"
#include "credprov/sensoraccess.h"
#include "credprov/tipbanner.h"
#include "touchlink/touchlink.h"

namespace credprov {

namespace {
std::atomic<bool> g_stopRequest{false};
std::atomic<bool> g_workerRunning{false};
std::mutex g_stopLock;
std::condition_variable g_stopChanged;
}  // namespace

std::atomic<bool>& workerStopRequest() { return g_stopRequest; }

void requestWorkerStop() {
  {
    std::lock_guard<std::mutex> guard(g_stopLock);
    g_stopRequest = true;
  }
  g_stopChanged.notify_all();
  // A worker waiting for a finger leaves KOVA_Identify with KOVA_CANCELLED.
  KOVA_Cancel();
}

void waitForStopRequest(unsigned ms) {
  std::unique_lock<std::mutex> guard(g_stopLock);
  g_stopChanged.wait_for(guard, std::chrono::milliseconds(ms), [] { return g_stopRequest.load(); });
}

void setWorkerRunning(bool running) { g_workerRunning = running; }

bool libraryThreadsRunning() {
  return g_workerRunning.load() || SensorAccess::instance().cancelWatchRunning() || FingerTipWindow::threadsRunning();
}

}  // namespace credprov
