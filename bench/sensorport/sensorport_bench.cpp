// Transfers of a 512-byte template (up and down) and of a whole image (up) on each link.
//
// Serial with the simulator's pacing on: the counter "x_wire" is the time of one transfer divided
// by its wire time (every byte of the command, the acknowledge and the data packets, both ways,
// at 11 bits a byte: start, 8 data bits, two stop bits). With pacing off, and on USB and UDisk,
// the same counter gives the software cost as a fraction of that serial wire time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sensorport/sensorport.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"

namespace {

constexpr unsigned kAddress = 0xFFFFFFFF;
constexpr int kComPort = 3;
constexpr int kBaudMultiplier = 6;  // the module's factory rate: 57600
constexpr double kBaud = 9600.0 * kBaudMultiplier;

enum Transfer { kTemplateUp, kTemplateDown, kImageUp };

// Bytes on the serial wire for one transfer with 128-byte data packets.
double wireBytes(Transfer t) {
  const double command = 9 + 2 + (t == kImageUp ? 1 : 2);  // header..length, sum, payload
  const double ack = 12;
  const double data = t == kImageUp ? 288 * (128 + 11) : 4 * (128 + 11);
  return command + ack + data;
}
double wireSeconds(Transfer t) { return wireBytes(t) * 11.0 / kBaud; }

struct Bench {
  testsupport::TempMachine machine;
  std::unique_ptr<testsupport::Modsim> sim;
  SPXHandle handle = nullptr;
  std::vector<unsigned char> tpl = std::vector<unsigned char>(2048);
  std::vector<unsigned char> image = std::vector<unsigned char>(SPX_IMAGE_BYTES);

  bool start(int type, bool pace) {
    testsupport::ModsimLinks links;
    if (type == SPX_LINK_USB) links.usb();
    if (type == SPX_LINK_SERIAL) links.serial(kComPort);
    if (type == SPX_LINK_UDISK) links.udisk();
    if (pace) links.pace();
    sim = std::make_unique<testsupport::Modsim>(machine, links);
    if (!sim->start()) return false;
    const int index = type == SPX_LINK_USB ? sim->usbIndex() : type == SPX_LINK_UDISK ? sim->diskIndex() : 0;
    if (SPXOpenDeviceEx(&handle, type, kComPort, kBaudMultiplier, 2, index) != 0) return false;
    // A template in char buffer 1 and an image in the image buffer.
    if (!sim->ok("place bench")) return false;
    if (SPXGetImage(handle, kAddress) != 0 || SPXGenChar(handle, kAddress, 1) != 0) return false;
    int length = 0;
    return SPXUpChar(handle, kAddress, 1, tpl.data(), &length) == 0 && length == 512;
  }
  ~Bench() {
    if (handle) SPXCloseDeviceEx(handle);
  }
};

void run(benchmark::State& state, int type, bool pace, Transfer t) {
  Bench b;
  if (!b.start(type, pace)) {
    state.SkipWithError("simulator or link not ready");
    return;
  }
  int length = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int rc = -100;
    switch (t) {
      case kTemplateUp:
        rc = SPXUpChar(b.handle, kAddress, 1, b.tpl.data(), &length);
        break;
      case kTemplateDown:
        rc = SPXDownChar(b.handle, kAddress, 2, b.tpl.data(), 512);
        break;
      case kImageUp:
        rc = SPXUpImage(b.handle, kAddress, b.image.data(), &length);
        break;
    }
    if (rc != 0) {
      state.SkipWithError("transfer failed");
      break;
    }
  }
  // A download returns once written; the next command's acknowledge waits for the module.
  int count = 0;
  SPXTemplateNum(b.handle, kAddress, &count);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (state.iterations() > 0)
    state.counters["x_wire"] = seconds / static_cast<double>(state.iterations()) / wireSeconds(t);
}

#define SPX_BENCH(name, type, pace, transfer, iters)               \
  void name(benchmark::State& s) { run(s, type, pace, transfer); } \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iters)

SPX_BENCH(SerialPaced_TemplateUp, SPX_LINK_SERIAL, true, kTemplateUp, 20);
SPX_BENCH(SerialPaced_TemplateDown, SPX_LINK_SERIAL, true, kTemplateDown, 20);
SPX_BENCH(SerialPaced_ImageUp, SPX_LINK_SERIAL, true, kImageUp, 2);
SPX_BENCH(Serial_TemplateUp, SPX_LINK_SERIAL, false, kTemplateUp, 200);
SPX_BENCH(Serial_TemplateDown, SPX_LINK_SERIAL, false, kTemplateDown, 200);
SPX_BENCH(Serial_ImageUp, SPX_LINK_SERIAL, false, kImageUp, 10);
SPX_BENCH(Usb_TemplateUp, SPX_LINK_USB, false, kTemplateUp, 200);
SPX_BENCH(Usb_TemplateDown, SPX_LINK_USB, false, kTemplateDown, 200);
SPX_BENCH(Usb_ImageUp, SPX_LINK_USB, false, kImageUp, 50);
SPX_BENCH(UDisk_TemplateUp, SPX_LINK_UDISK, false, kTemplateUp, 200);
SPX_BENCH(UDisk_TemplateDown, SPX_LINK_UDISK, false, kTemplateDown, 200);
SPX_BENCH(UDisk_ImageUp, SPX_LINK_UDISK, false, kImageUp, 50);

}  // namespace

BENCHMARK_MAIN();
