// The fingerprint logon worker inside the test's process, against the module simulator and the
// installed database: what is left behind when the provider goes in the middle of a logon, and
// whether the library may be unloaded while its threads run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/credentialprovider.h"
#include "platform/machinelog.h"
#include "tests/credprov_logon/logon_fixture.h"

using namespace platform;

namespace {

class Screen final : public ICredentialProviderEvents {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    static const QITAB table[] = {{&IID_ICredentialProviderEvents, 0}, {nullptr, 0}};
    return QISearch(static_cast<ICredentialProviderEvents*>(this), table, riid, ppv);
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CredentialsChanged(UINT_PTR) override {
    std::lock_guard<std::mutex> g(lock_);
    ++changes_;
    times_.push_back(platform::tickCount64());
    cv_.notify_all();
    return S_OK;
  }
  bool waitFor(int n, int ms) {
    std::unique_lock<std::mutex> g(lock_);
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return changes_ >= n; });
  }
  int changes() {
    std::lock_guard<std::mutex> g(lock_);
    return changes_;
  }
  // When each notification came (tickCount64).
  std::vector<uint64_t> times() {
    std::lock_guard<std::mutex> g(lock_);
    return times_;
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  int changes_ = 0;
  std::vector<uint64_t> times_;
};

const GUID kClsid = {0xb84ca702, 0x35a8, 0x4e67, {0x8d, 0x2a, 0x6c, 0x28, 0x07, 0xb2, 0x97, 0xd3}};

// The built library, loaded as the logon screen loads it once the machine exists.
struct Library {
  Library() {
    handle = ::dlopen(TESSALY_LIB_DIR "/libKOVACredentialProvider.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
  }
  ICredentialProvider* provider() {
    IClassFactory* f = nullptr;
    if (!getClassObject || FAILED(getClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&f))))
      return nullptr;
    ICredentialProvider* p = nullptr;
    f->CreateInstance(nullptr, IID_ICredentialProvider, reinterpret_cast<void**>(&p));
    f->Release();
    return p;
  }
  void* handle = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;
};

// The logon screen's provider from lib, advised to screen, asking for a finger; alice's finger is
// then laid on the module.
void logOnWithAlicesFinger(logontest::World& w, Library& lib, Screen& screen, ICredentialProvider** provider) {
  ASSERT_NE(lib.handle, nullptr) << ::dlerror();
  ICredentialProvider* p = lib.provider();
  ASSERT_NE(p, nullptr);
  *provider = p;
  ASSERT_EQ(p->SetUsageScenario(CPUS_LOGON, 0), S_OK);
  ASSERT_EQ(p->Advise(&screen, 1), S_OK);
  ASSERT_TRUE(logontest::waitForBanner(getpid(), logontest::en::kAskForFingerprint, 10000));
  ASSERT_TRUE(w.sim.ok("place alice-index"));
}

// A fingerprint logon presses Escape and notifies the screen, clicks the top-left corner, and
// after a pause of 1500 ms presses Escape and notifies the screen once more. The provider stays
// until the second notification came.
TEST(LogonWorkerTest, LogonIsRepeatedAfterItsPause) {
  logontest::World w;
  ASSERT_TRUE(w.startWithAlice()) << w.why();
  Library lib;
  Screen screen;
  ICredentialProvider* p = nullptr;
  ASSERT_NO_FATAL_FAILURE(logOnWithAlicesFinger(w, lib, screen, &p));
  ASSERT_TRUE(screen.waitFor(2, 15000)) << "notifications: " << screen.changes();
  const std::vector<uint64_t> notified = screen.times();
  p->Release();

  const std::vector<logontest::InputEvent> input = logontest::inputEvents(getpid());
  std::vector<std::string> lines;
  for (const logontest::InputEvent& e : input) lines.push_back(e.line);
  const std::vector<std::string> expected = {
      "key vk=0x1B scan=0 flags=0x0000 up=0",          "key vk=0x1B scan=0 flags=0x0002 up=1",
      "mouse flags=0x8001 dx=10 dy=10 x=0 y=0 data=0", "mouse flags=0x8002 dx=10 dy=10 x=0 y=0 data=0",
      "mouse flags=0x8004 dx=10 dy=10 x=0 y=0 data=0", "key vk=0x1B scan=0 flags=0x0000 up=0",
      "key vk=0x1B scan=0 flags=0x0002 up=1"};
  ASSERT_EQ(lines, expected);
  ASSERT_EQ(notified.size(), 2u);
  // The first notification between the first Escape and the click, the second after the second
  // Escape; the pause lies between the click and the second Escape.
  EXPECT_GE(notified[0], input[1].ms);
  EXPECT_LE(notified[0], input[2].ms);
  EXPECT_GE(notified[1], input[6].ms);
  EXPECT_GE(input[5].ms - input[4].ms, 1500u) << "the pause after the click";
  EXPECT_GE(notified[1] - notified[0], 1500u);
}

// The provider goes right after the first notification, while the worker pauses before the
// second: the worker is stopped and joined before the tiles and the sink are released, no
// notification comes afterwards, and no automatic logon is left pending.
TEST(LogonWorkerTest, ProviderReleasedDuringALogonStopsTheWorkerFirst) {
  logontest::World w;
  ASSERT_TRUE(w.startWithAlice()) << w.why();
  Library lib;
  Screen screen;
  ICredentialProvider* p = nullptr;
  ASSERT_NO_FATAL_FAILURE(logOnWithAlicesFinger(w, lib, screen, &p));
  ASSERT_TRUE(screen.waitFor(1, 10000));
  // The automatic logon is pending: one tile, whatever the tiles.
  DWORD count = 0, def = 9;
  BOOL autoLogon = TRUE;
  EXPECT_EQ(p->GetCredentialCount(&count, &def, &autoLogon), S_OK);
  EXPECT_EQ(count, 1u);
  uint64_t before = platform::tickCount64();
  p->Release();
  uint64_t took = platform::tickCount64() - before;
  // The worker did not sit out its 1500 ms pause.
  EXPECT_LT(took, 1400u);
  // A later provider of the process has no tiles of its own; with the flag left set it would
  // still answer one tile.
  ICredentialProvider* q = lib.provider();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->SetUsageScenario(CPUS_LOGON, 0), S_OK);
  EXPECT_EQ(q->GetCredentialCount(&count, &def, &autoLogon), E_FAIL) << "the automatic-logon flag outlived the worker";
  EXPECT_EQ(count, 0u);
  q->Release();
  platform::sleepMs(2000);
  EXPECT_EQ(screen.changes(), 1) << "a notification after the provider was gone";
}

// The provider goes just as the worker begins an identify. The identify forgets a cancel that
// arrives before its first capture is done; the worker must still be stopped and joined, without
// a finger on the module.
TEST(LogonWorkerTest, ProviderReleasedAsAnIdentifyBeginsStillStopsTheWorker) {
  logontest::World w;
  ASSERT_TRUE(w.startWithAlice()) << w.why();
  // Every answer of the module takes 800 ms: the release lands in the identify's first capture.
  ASSERT_TRUE(w.sim.ok("delay 800"));

  Library lib;
  ASSERT_NE(lib.handle, nullptr) << ::dlerror();
  ICredentialProvider* p = lib.provider();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->SetUsageScenario(CPUS_LOGON, 0), S_OK);
  ASSERT_TRUE(logontest::waitForBanner(getpid(), logontest::en::kAskForFingerprint, 20000))
      << ::testing::PrintToString(logontest::bannerTexts());
  std::mutex lock;
  std::condition_variable cv;
  bool released = false;
  std::thread releaser([&] {
    p->Release();
    std::lock_guard<std::mutex> g(lock);
    released = true;
    cv.notify_all();
  });
  bool inTime = false;
  {
    std::unique_lock<std::mutex> g(lock);
    inTime = cv.wait_for(g, std::chrono::milliseconds(6000), [&] { return released; });
  }
  EXPECT_TRUE(inTime) << "the release waits for a finger";
  if (!inTime) {
    // Let the stuck identify end, so that the test can.
    w.sim.ok("delay 0");
    w.sim.ok("place stranger-ring");
  }
  releaser.join();
}

TEST(LogonWorkerTest, LibraryIsNotUnloadedWhileItsThreadsRun) {
  testsupport::InstalledMachine m;
  m.addUser("alice", "alice-pw-1", {"Users"});  // tile 0, which the worker needs
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << ::dlerror();
  ICredentialProvider* p = lib.provider();
  ASSERT_NE(p, nullptr);
  // No module: the worker keeps trying to open one, under its banner.
  ASSERT_EQ(p->SetUsageScenario(CPUS_LOGON, 0), S_OK);
  ASSERT_TRUE(logontest::waitForBanner(getpid(), logontest::en::kNoDevice, 8000))
      << ::testing::PrintToString(logontest::bannerTexts());
  p->Release();
  // Every object is gone, but the banner's threads run on: unloading is refused.
  EXPECT_EQ(lib.canUnloadNow(), S_FALSE);
  platform::sleepMs(2100);
  EXPECT_EQ(lib.canUnloadNow(), S_FALSE) << "the banner lives on";
  // Unloaded regardless, the library stops its threads before its code goes: nothing of it runs
  // after (a keep-topmost round would, within 2 s).
  ASSERT_EQ(::dlclose(lib.handle), 0);
  EXPECT_EQ(::dlopen(TESSALY_LIB_DIR "/libKOVACredentialProvider.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
  size_t lines = platform::readMachineLog("banner").size();
  platform::sleepMs(2500);
  EXPECT_EQ(platform::readMachineLog("banner").size(), lines);
}

}  // namespace
