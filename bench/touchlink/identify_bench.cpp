// From a finger laid on the simulated module to KOVA_Identify returning its page, side by side
// with the same three module commands (capture, features, search) sent straight through the
// driver on a link of its own. The difference is what the SDK adds; identification has no fixed
// pauses of its own (the enrolment's 300 ms and 1000 ms pauses are not part of this road).
//
//   build-x/bin/touchlink_bench                 (both links)
//   build-x/bin/touchlink_bench --benchmark_filter=Usb
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sensorport/sensorport.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "touchlink/touchlink.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kAddress = 0xFFFFFFFFu;
constexpr int kPage = 321;
const char kFinger[] = "bench-right-index";

// One machine and one simulated module per link, with kFinger stored on kPage.
struct Bench {
  testsupport::TempMachine machine;
  testsupport::Modsim sim;
  bool ready = false;

  explicit Bench(bool usb) : sim(machine, usb ? testsupport::ModsimLinks().usb() : testsupport::ModsimLinks().udisk()) {
    if (!sim.start()) {
      std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
      return;
    }
    if (KOVA_Initialize("", 0) != 0) return;
    std::vector<unsigned char> t(900);
    unsigned char* p = t.data();
    int length = static_cast<int>(t.size());
    sim.control(std::string("place ") + kFinger);
    ready = KOVA_GetTemplateOfFinger(&p, &length) == 0 && KOVA_WriteTemplate(kPage, t.data(), length) == 0;
    sim.control("lift");
    KOVA_Uninitialize();
  }
};

// The machine is process-wide, so only one bench lives at a time (the runs are ordered by link).
Bench& bench(bool usb) {
  static std::unique_ptr<Bench> current;
  static bool currentUsb = false;
  if (!current || currentUsb != usb) {
    current.reset();
    current = std::make_unique<Bench>(usb);
    currentUsb = usb;
  }
  return *current;
}

void BM_SdkIdentify(benchmark::State& state, bool usb) {
  Bench& b = bench(usb);
  if (!b.ready || KOVA_Initialize("", 0) != 0) {
    state.SkipWithError("no simulated module");
    return;
  }
  for (auto _ : state) {
    b.sim.control(std::string("place ") + kFinger);
    const auto start = Clock::now();
    int page = -1;
    const int r = KOVA_Identify(&page);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    b.sim.control("lift");
    if (r != 0 || page != kPage) {
      state.SkipWithError("identify failed");
      break;
    }
  }
  KOVA_Uninitialize();
}

void BM_DriverCaptureAndSearch(benchmark::State& state, bool usb) {
  Bench& b = bench(usb);
  SPXHandle link = nullptr;
  if (!b.ready || SPXOpenDeviceEx(&link, usb ? SPX_LINK_USB : SPX_LINK_UDISK, 0, 0, 2, 0) != 0) {
    state.SkipWithError("no simulated module");
    return;
  }
  for (auto _ : state) {
    b.sim.control(std::string("place ") + kFinger);
    const auto start = Clock::now();
    int page = -1, score = 0;
    int r = SPXGetImage(link, kAddress);
    if (r == 0) r = SPXGenChar(link, kAddress, 1);
    if (r == 0) r = SPXHighSpeedSearch(link, kAddress, 1, 0, KOVA_PAGE_COUNT, &page, &score);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    b.sim.control("lift");
    if (r != 0 || page != kPage) {
      state.SkipWithError("capture and search failed");
      break;
    }
  }
  SPXCloseDeviceEx(link);
}

}  // namespace

BENCHMARK_CAPTURE(BM_DriverCaptureAndSearch, Usb, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SdkIdentify, Usb, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DriverCaptureAndSearch, UDisk, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SdkIdentify, UDisk, false)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
