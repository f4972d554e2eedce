// Run: build/bin/credprov_logon_bench. Wall-clock milliseconds, side by side in one run:
// - BM_CaptureAndSearch: the module's part of an identify (the finger placed while KOVA_Identify
//   waits, until it returns the page), straight through the SDK;
// - BM_VerifyWithTemplate: the module's re-check of the page against the stored template;
// - BM_FingerToFirstNotification: the provider's worker, from the same finger placed while it
//   waits to its first CredentialsChanged. No fixed pause lies on this stretch (the worker's
//   1500 ms and 2000 ms pauses come after it and are waited out between rounds).
// The worker's own overhead is the third time less the first two (goal: under 10 ms). The module
// answers "no finger" every 20 ms while it waits, so where the finger lands in that cycle adds 0
// to 20 ms: iteration i places it i ms later (i mod 20), the same spread in both benchmarks with
// a finger, so that their difference leaves it out; hence 20 iterations each.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/support/rounds.h"
#include "platform/clock.h"
#include "platform/credentialprovider.h"
#include "tests/credprov_logon/logon_fixture.h"
#include "touchlink/touchlink.h"

using namespace platform;

namespace {

const GUID kClsid = {0xb84ca702, 0x35a8, 0x4e67, {0x8d, 0x2a, 0x6c, 0x28, 0x07, 0xb2, 0x97, 0xd3}};
const int kAlicePage = logontest::templatePage(0, 1, 2);

logontest::World& world() {
  static logontest::World* w = [] {
    ::setenv("TESSALY_DEBUG_LOG", "/dev/null", 1);
    auto* x = new logontest::World;
    if (!x->start() || !x->enrol("alice-index", 0, x->aliceSid, 1, 2) || !x->recordModule()) {
      std::fprintf(stderr, "setup failed: %s\n", x->why().c_str());
      std::exit(1);
    }
    return x;
  }();
  return *w;
}

unsigned placeDelayMs(int64_t iteration) { return 300 + static_cast<unsigned>(iteration % 20); }

using benchsupport::Rounds;

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_CaptureAndSearch(benchmark::State& state) {
  logontest::World& w = world();
  KOVA_Initialize("", 0);
  int64_t iteration = 0;
  Rounds rounds{state, {}};
  for (auto _ : state) {
    std::atomic<int> result{-1};
    std::chrono::steady_clock::time_point done;
    std::thread identify([&] {
      int page = -1;
      result = KOVA_Identify(&page);
      done = std::chrono::steady_clock::now();
    });
    platform::sleepMs(placeDelayMs(iteration++));  // waiting for a finger
    auto placed = std::chrono::steady_clock::now();
    w.sim.ok("place alice-index");
    identify.join();
    w.sim.ok("lift");
    if (result != 0) state.SkipWithError("identify failed");
    rounds.add(ms(done - placed) / 1000.0);
  }
  KOVA_Uninitialize();
}

void BM_VerifyWithTemplate(benchmark::State& state) {
  world();
  KOVA_Initialize("", 0);
  std::vector<unsigned char> buffer(1024, 0);
  unsigned char* storage = buffer.data();
  int length = static_cast<int>(buffer.size());
  KOVA_ReadTemplate(kAlicePage, &storage, &length);
  Rounds rounds{state, {}};
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int r = KOVA_VerifyWithTemplate(kAlicePage, buffer.data(), length);
    rounds.add(ms(std::chrono::steady_clock::now() - t0) / 1000.0);
    if (r != 0) state.SkipWithError("verify failed");
  }
  KOVA_Uninitialize();
}

class Screen final : public ICredentialProviderEvents {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    static const QITAB table[] = {{&IID_ICredentialProviderEvents, 0}, {nullptr, 0}};
    return QISearch(static_cast<ICredentialProviderEvents*>(this), table, riid, ppv);
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CredentialsChanged(UINT_PTR) override {
    std::lock_guard<std::mutex> g(lock);
    if (!got) {
      got = true;
      at = std::chrono::steady_clock::now();
    }
    cv.notify_all();
    return S_OK;
  }
  std::mutex lock;
  std::condition_variable cv;
  bool got = false;
  std::chrono::steady_clock::time_point at;
};

void BM_FingerToFirstNotification(benchmark::State& state) {
  logontest::World& w = world();
  w.releaseModule();
  void* lib = ::dlopen(TESSALY_LIB_DIR "/libKOVACredentialProvider.so", RTLD_NOW | RTLD_LOCAL);
  auto get = lib ? reinterpret_cast<DllGetClassObjectFn>(::dlsym(lib, "DllGetClassObject")) : nullptr;
  IClassFactory* f = nullptr;
  ICredentialProvider* p = nullptr;
  if (get && SUCCEEDED(get(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&f)))) {
    f->CreateInstance(nullptr, IID_ICredentialProvider, reinterpret_cast<void**>(&p));
    f->Release();
  }
  if (!p) {
    state.SkipWithError("the provider cannot be loaded");
    return;
  }
  Screen screen;
  p->SetUsageScenario(CPUS_LOGON, 0);
  p->Advise(&screen, 1);
  int64_t iteration = 0;
  Rounds rounds{state, {}};
  for (auto _ : state) {
    // The worker is back at its identify: its greeting and pauses are over and it asks again.
    if (!logontest::waitForBanner(getpid(), logontest::en::kAskForFingerprint, 15000)) {
      state.SkipWithError("the worker does not ask for a finger");
      break;
    }
    platform::sleepMs(placeDelayMs(iteration++));
    {
      std::lock_guard<std::mutex> g(screen.lock);
      screen.got = false;
    }
    auto placed = std::chrono::steady_clock::now();
    w.sim.ok("place alice-index");
    std::unique_lock<std::mutex> g(screen.lock);
    if (!screen.cv.wait_for(g, std::chrono::seconds(10), [&] { return screen.got; })) {
      state.SkipWithError("no notification");
      break;
    }
    rounds.add(ms(screen.at - placed) / 1000.0);
    g.unlock();
    w.sim.ok("lift");
    platform::sleepMs(3600);  // the worker's fixed pauses after a logon (1500 ms and 2000 ms)
  }
  p->UnAdvise();
  p->Release();
}

}  // namespace

BENCHMARK(BM_CaptureAndSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_VerifyWithTemplate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FingerToFirstNotification)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();
