// Time from "place <finger>" on the simulator's control socket to the identification:
//   SdkIdentify        a thread waiting in KOVA_Identify, until it returns (capture and search)
//   AppIdentify        the application identify worker, until its (hand, finger) callback
//   SdkVerify          KOVA_VerifyWithTemplate of the enrolled page against the stored template:
//                      the module's re-check that the login worker makes after the identify
//   LoginIdentify      the login identify worker, until its (hand, finger) callback; it also
//                      verifies against the database template, followed by its own 100 ms pause
// Each iteration lifts the finger and waits until the next wait for a finger has begun (untimed).
// The module answers "no finger" every 20 ms while it waits, so where a finger lands in that
// cycle adds 0 to 20 ms to the capture: iteration i places the finger i ms later within the cycle
// (i mod 20), the same spread for every benchmark, so that their differences leave it out.
// Compare them side by side: the service's overhead is AppIdentify - SdkIdentify, and
// LoginIdentify - SdkIdentify - SdkVerify - 100 ms (the verification is the module's work, three
// commands and a 512-byte download, and varies with the machine's load as the identify does).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "bench/support/rounds.h"
#include "platform/accounts.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_lock;
std::condition_variable g_changed;
int g_starts = 0;      // (-3, 0) calls
int g_identified = 0;  // (hand, finger) calls
Clock::time_point g_identifiedAt;

// 30 ms into the wait for a finger, plus the iteration's place in the module's 20 ms poll.
unsigned placeDelayMs(int64_t iteration) { return 30 + static_cast<unsigned>(iteration % 20); }

using benchsupport::Rounds;

void callback(int a, int b) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (a == -3) ++g_starts;
  if (a >= 0 && b > 0) {
    ++g_identified;
    g_identifiedAt = Clock::now();
  }
  g_changed.notify_all();
}

struct Setup {
  testsupport::TempMachine machine;
  std::unique_ptr<testsupport::Modsim> sim;
  std::unique_ptr<DbHelper> db;
  bool ok = false;

  Setup() {
    std::string out;
    if (testsupport::runTool(testsupport::toolPath("tessaly-machine"), {"install"}, &out) != 0) return;
    std::string folder = platform::linuxPath("C:\\Program Files\\KOVATech\\Tessaly");
    ::setenv("TESSALY_PROGRAM_DIR", folder.c_str(), 1);
    platform::addAccount("alice", "pw", false, {});
    ::setenv("TESSALY_USER", "alice", 1);
    db = std::make_unique<DbHelper>(folder + "/data/Velorin.db");
    NewUserRecord row;
    row.sid = platform::accountSidString("alice");
    row.account = "alice";
    if (!db->insertUser(row)) return;
    int slot = db->userBySid(row.sid).userIndex;
    sim = std::make_unique<testsupport::Modsim>(machine, testsupport::ModsimLinks().usb());
    if (!sim->start() || !sim->ok("uid BENCH")) return;
    db->replaceDeviceUid("BENCH");
    if (KOVA_Initialize("", 0) != 0) return;
    int page = FingerPrintService::templateIdOf(slot, 0, 1);
    sim->ok("place bench-thumb");
    if (KOVA_Enroll(page, nullptr) != 0) return;
    sim->ok("lift");
    std::vector<unsigned char> buffer(900);
    unsigned char* storage = buffer.data();
    int length = 900;
    if (KOVA_ReadTemplate(page, &storage, &length) != 0) return;
    ok = db->insertFingerprint(row.sid, reinterpret_cast<char*>(buffer.data()), length, 0, 1);
  }
};

Setup& setup() {
  static Setup* s = new Setup();
  return *s;
}

void BM_SdkIdentify(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("setup failed");
    return;
  }
  KOVA_Initialize("", 0);
  int64_t iteration = 0;
  Rounds rounds{state, {}};
  for (auto _ : state) {
    std::atomic<bool> waiting{false};
    Clock::time_point done;
    int r = -1;
    std::thread t([&] {
      int page = -1;
      waiting = true;
      r = KOVA_Identify(&page);
      done = Clock::now();
    });
    while (!waiting.load()) std::this_thread::yield();
    platform::sleepMs(placeDelayMs(iteration++));  // inside the wait for a finger
    Clock::time_point placed = Clock::now();
    s.sim->ok("place bench-thumb");
    t.join();
    s.sim->ok("lift");
    if (r != 0) {
      state.SkipWithError("identification failed");
      break;
    }
    rounds.add(std::chrono::duration<double>(done - placed).count());
  }
}

void BM_SdkVerify(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("setup failed");
    return;
  }
  KOVA_Initialize("", 0);
  UserRecord user = s.db->userBySid(platform::accountSidString("alice"));
  Finger stored = s.db->templateOf(user.sid, 0, 1);
  int page = FingerPrintService::templateIdOf(user.userIndex, 0, 1);
  Rounds rounds{state, {}};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    int r = KOVA_VerifyWithTemplate(page, reinterpret_cast<const unsigned char*>(stored.fpTemp.data()),
                                    static_cast<int>(stored.fpTemp.size()));
    rounds.add(std::chrono::duration<double>(Clock::now() - t0).count());
    if (r != 0) {
      state.SkipWithError("verification failed");
      break;
    }
  }
}

void runService(benchmark::State& state, bool login) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("setup failed");
    return;
  }
  FingerPrintService service(s.db.get());
  int64_t iteration = 0;
  Rounds rounds{state, {}};
  for (auto _ : state) {
    std::unique_lock<std::mutex> guard(g_lock);
    int starts = g_starts, identified = g_identified;
    guard.unlock();
    if (login || identified == 0) {
      if (login)
        service.startLoginIdentify(callback);
      else if (service.serviceMode() != kModeAppIdentify)
        service.startStartAppIdentify(callback);
    }
    guard.lock();
    g_changed.wait(guard, [&] { return g_starts > starts; });
    guard.unlock();
    platform::sleepMs(placeDelayMs(iteration++));  // inside the wait for a finger
    Clock::time_point placed = Clock::now();
    s.sim->ok("place bench-thumb");
    guard.lock();
    bool got = g_changed.wait_for(guard, std::chrono::seconds(10), [&] { return g_identified > identified; });
    Clock::time_point at = g_identifiedAt;
    guard.unlock();
    s.sim->ok("lift");
    if (!got) {
      state.SkipWithError("no identification");
      break;
    }
    rounds.add(std::chrono::duration<double>(at - placed).count());
    if (login) {
      service.stop();
      while (service.deviceMutex().heldInProcess()) platform::sleepMs(1);
    }
  }
  service.shutdown();
}

void BM_AppIdentify(benchmark::State& state) { runService(state, false); }
void BM_LoginIdentify(benchmark::State& state) { runService(state, true); }

}  // namespace

BENCHMARK(BM_SdkIdentify)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkVerify)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppIdentify)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginIdentify)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
