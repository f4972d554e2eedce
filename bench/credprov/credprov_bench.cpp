// Run: build/bin/credprov_bench. Times are wall-clock milliseconds per operation; the two load
// benchmarks run side by side (their ratio is the worker's cost); the host's
// resident memory is reported beside the same host run without the provider loaded (--provider
// naming a library that is not a provider fails before anything of it runs, so that run is the
// host's own size), as a ratio of the two.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/accounts.h"
#include "platform/credentialprovider.h"
#include "tests/support/machine_fixture.h"

using namespace platform;

namespace {

const GUID kClsid = {0xb84ca702, 0x35a8, 0x4e67, {0x8d, 0x2a, 0x6c, 0x28, 0x07, 0xb2, 0x97, 0xd3}};
const char* const kLib = TESSALY_LIB_DIR "/libKOVACredentialProvider.so";

// One installed machine with a few users for the whole run.
struct Machine {
  testsupport::TempMachine machine;
  Machine() {
    std::string out;
    testsupport::runTool(testsupport::toolPath("tessaly-machine"), {"install"}, &out);
    ::setenv("TESSALY_DEBUG_LOG", "/dev/null", 1);
    for (int i = 0; i < 8; ++i)
      platform::addAccount("user" + std::to_string(i), "pw-" + std::to_string(i), false, {"Users"});
  }
};
Machine& machine() {
  static Machine m;
  return m;
}

ICredentialProvider* createProvider(void* lib) {
  auto get = reinterpret_cast<DllGetClassObjectFn>(::dlsym(lib, "DllGetClassObject"));
  IClassFactory* f = nullptr;
  if (!get || FAILED(get(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&f)))) return nullptr;
  ICredentialProvider* p = nullptr;
  f->CreateInstance(nullptr, IID_ICredentialProvider, reinterpret_cast<void**>(&p));
  f->Release();
  return p;
}

// dlopen, class factory, provider, scenario, first count; then everything released and the
// library unloaded, so each round starts from a fresh library. The logon scenario starts the
// fingerprint logon worker, whose stop the provider's release waits for; the change-password
// scenario starts none and is the anchor (work differs: one tile "Administrator" against one per
// local user, and no user enumeration). The counters split the time by step (ms a round).
void loadAndFirstCount(benchmark::State& state, CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, int pauseMs = 0) {
  machine();
  DWORD tiles = 0;
  using Clock = std::chrono::steady_clock;
  double load = 0, toCount = 0, release = 0, unload = 0;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  for (auto _ : state) {
    auto t0 = Clock::now();
    void* lib = ::dlopen(kLib, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      state.SkipWithError("cannot load the provider");
      return;
    }
    auto t1 = Clock::now();
    ICredentialProvider* p = createProvider(lib);
    p->SetUsageScenario(scenario, 0);
    DWORD def = 0;
    BOOL autoLogon = FALSE;
    p->GetCredentialCount(&tiles, &def, &autoLogon);
    benchmark::DoNotOptimize(tiles);
    auto t2 = Clock::now();
    auto t2r = t2;
    if (pauseMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      t2r = Clock::now();
    }
    p->Release();
    auto t3 = Clock::now();
    ::dlclose(lib);
    auto t4 = Clock::now();
    load += ms(t0, t1);
    toCount += ms(t1, t2);
    release += ms(t2r, t3);
    unload += ms(t3, t4);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["tiles"] = tiles;
  state.counters["load_ms"] = load / n;
  state.counters["to_count_ms"] = toCount / n;
  state.counters["release_ms"] = release / n;
  state.counters["unload_ms"] = unload / n;
}
void BM_LoadAndFirstCount(benchmark::State& state) { loadAndFirstCount(state, CPUS_LOGON); }
BENCHMARK(BM_LoadAndFirstCount)->Unit(benchmark::kMillisecond)->Iterations(50);
void BM_LoadAndFirstCountNoWorker(benchmark::State& state) { loadAndFirstCount(state, CPUS_CHANGE_PASSWORD); }
BENCHMARK(BM_LoadAndFirstCountNoWorker)->Unit(benchmark::kMillisecond)->Iterations(50);
// The release a while after the count, when the worker is amid its start (mutex, banner window,
// first paint) or waiting for the module: release_ms is how long the logon screen's thread waits.
// The pause is left out of the counters but not out of the time.
void BM_ReleaseWhileWorkerStarts(benchmark::State& state) {
  loadAndFirstCount(state, CPUS_LOGON, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ReleaseWhileWorkerStarts)
    ->Arg(1)
    ->Arg(3)
    ->Arg(6)
    ->Arg(12)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_GetSerialization(benchmark::State& state) {
  machine();
  void* lib = ::dlopen(kLib, RTLD_NOW | RTLD_LOCAL);
  ICredentialProvider* p = lib ? createProvider(lib) : nullptr;
  ICredentialProviderCredential* tile = nullptr;
  if (!p || FAILED(p->SetUsageScenario(CPUS_LOGON, 0)) || FAILED(p->GetCredentialAt(0, &tile))) {
    state.SkipWithError("no tile");
    return;
  }
  tile->SetStringValue(3, u"pw-0");
  for (auto _ : state) {
    CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE r{};
    CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION cs{};
    LPWSTR text = nullptr;
    CREDENTIAL_PROVIDER_STATUS_ICON icon{};
    tile->GetSerialization(&r, &cs, &text, &icon);
    benchmark::DoNotOptimize(cs.cbSerialization);
    CoTaskMemFree(cs.rgbSerialization);
  }
  tile->Release();
  p->Release();
  ::dlclose(lib);
}
BENCHMARK(BM_GetSerialization)->Unit(benchmark::kMillisecond);

// Peak resident size in KiB of one run of the logon host.
long hostMaxRssKb(const std::vector<std::string>& args) {
  std::string program = testsupport::toolPath("tessaly-logonhost");
  int in[2];
  if (::pipe(in)) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::close(in[1]);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  (void)!::write(in[1], "pw-0\n", 5);
  ::close(in[1]);
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  return ru.ru_maxrss;
}

// The provider's own share: the host with the provider on the logon screen up to the tile choice
// (a user no tile shows: the provider loaded, its tiles counted and its worker started, but no
// password checked) against the host alone. A typed logon adds the host's own account check
// (Argon2id, 19 MiB), which is not the provider's: typed_logon_kib gives it for reference.
void BM_HostResidentMemory(benchmark::State& state) {
  machine();
  long loaded = 0, bare = 0, typed = 0;
  for (auto _ : state) {
    loaded = hostMaxRssKb({"--scenario", "logon", "--user", "no-such-tile"});
    bare = hostMaxRssKb({"--scenario", "logon", "--provider", "/dev/null"});
    typed = hostMaxRssKb({"--scenario", "logon", "--user", "user0"});
  }
  state.counters["host_with_provider_kib"] = static_cast<double>(loaded);
  state.counters["host_alone_kib"] = static_cast<double>(bare);
  state.counters["typed_logon_kib"] = static_cast<double>(typed);
  state.counters["ratio"] = bare > 0 ? static_cast<double>(loaded) / static_cast<double>(bare) : 0;
}
BENCHMARK(BM_HostResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
