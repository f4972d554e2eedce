#include "credprov/workercontrol.h"

#include <dlfcn.h>

#include <mutex>

#include "credprov/common.h"
#include "credprov/sensoraccess.h"
#include "credprov/tipbanner.h"
#include "touchlink/touchlink.h"

namespace credprov {

namespace {
std::atomic<bool> g_stopRequest{false};
std::atomic<bool> g_workerRunning{false};
std::once_flag g_pinned;
}  // namespace

std::atomic<bool>& workerStopRequest() { return g_stopRequest; }

void requestWorkerStop() {
  g_stopRequest = true;
  // A worker waiting for a finger leaves KOVA_Identify with 65.
  KOVA_Cancel();
}

void setWorkerRunning(bool running) { g_workerRunning = running; }

bool libraryThreadsRunning() {
  return g_workerRunning.load() || SensorAccess::instance().cancelWatchRunning() || FingerTipWindow::threadsRunning();
}

void pinLibrary() {
  std::call_once(g_pinned, [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&pinLibrary), &info) && info.dli_fname) {
      if (!dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        debugLog("Cred: the library cannot be kept loaded");
    }
  });
}

}  // namespace credprov
