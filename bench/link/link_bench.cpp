// One command round trip and one 512-byte transfer on each link, against the module simulator.
// Counters are ratios: x_budget = time per command / its software budget (0.2 ms serial,
// 0.1 ms on the socket endpoints), pacing off; x_wire = time / the wire time of the bytes moved
// (11 bits a byte at 8N2) with the simulator pacing its serial output at the port's baud rate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sensorport/link.h"
#include "sensorport/sensorport.h"
#include "tests/support/modsim_fixture.h"

using namespace sensorport;

namespace {

constexpr uint32_t kAddress = 0xFFFFFFFF;
constexpr int kCom = 1;
constexpr int kPacedCom = 2;

testsupport::TempMachine* g_machine = nullptr;
testsupport::Modsim* g_sim = nullptr;    // USB, UDisk and COM1, no pacing
testsupport::Modsim* g_paced = nullptr;  // COM2, paced

std::string Hex(const std::vector<uint8_t>& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (uint8_t v : b) {
    s.push_back(digits[v >> 4]);
    s.push_back(digits[v & 15]);
  }
  return s;
}

std::vector<uint8_t> Packet(uint8_t id, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> p{
      0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, id, uint8_t((payload.size() + 2) >> 8), uint8_t((payload.size() + 2) & 0xFF)};
  p.insert(p.end(), payload.begin(), payload.end());
  unsigned sum = 0;
  for (size_t i = 6; i < p.size(); ++i) sum += p[i];
  p.push_back(uint8_t(sum >> 8));
  p.push_back(uint8_t(sum));
  return p;
}

int VerifyBody(uint8_t* body) {
  const uint8_t payload[] = {0x13, 0, 0, 0, 0};
  return BuildBodyBlock(body, kPidCommand, 5, payload);
}

SPXHandle Open(int type, int com, int baudMultiplier) {
  SPXHandle h = nullptr;
  if (SPXOpenDeviceEx(&h, type, com, baudMultiplier, 2, 0) != 0) return nullptr;
  return h;
}

// One password check a round, the shortest command and answer.
void VerifyPasswordRounds(benchmark::State& state, SPXHandle h) {
  for (auto _ : state) {
    unsigned char pwd[4] = {0, 0, 0, 0};
    if (SPXVfyPwd(h, kAddress, pwd) != 0) {
      state.SkipWithError("the command failed");
      break;
    }
  }
}

void Command(benchmark::State& state, int type, double budgetSeconds) {
  SPXHandle h = Open(type, kCom, 6);
  if (!h) {
    state.SkipWithError("cannot open the link");
    return;
  }
  VerifyPasswordRounds(state, h);
  state.counters["x_budget"] = benchmark::Counter(static_cast<double>(state.iterations()) * budgetSeconds,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  SPXCloseDeviceEx(h);
}

void BM_CommandUsb(benchmark::State& s) { Command(s, kLinkUsb, 0.0001); }
void BM_CommandUDisk(benchmark::State& s) { Command(s, kLinkUDisk, 0.0001); }
void BM_CommandSerial(benchmark::State& s) { Command(s, kLinkSerial, 0.0002); }

// The 512 bytes the module sends after a command: raw on USB and UDisk, four data packets of 128
// bytes on serial.
std::vector<uint8_t> Block(int type) {
  std::vector<uint8_t> data(512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
  if (type != kLinkSerial) return data;
  std::vector<uint8_t> out;
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> p =
        Packet(i == 3 ? 8 : 2, std::vector<uint8_t>(data.begin() + i * 128, data.begin() + i * 128 + 128));
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

bool ReadBlock(DeviceLink* link, int type) {
  uint8_t buf[1024];
  if (type == kLinkUsb) return UsbRawRead(link, buf, 512, 2000) == 0;
  if (type == kLinkUDisk) {
    int n = 512;
    return UDiskScsiReceive(link, buf, &n, 2000) == 0 && n == 512;
  }
  for (int i = 0; i < 4; ++i)
    if (!ReceivePacket(link, buf, sizeof buf, 64, 8000)) return false;
  return true;
}

void Transfer(benchmark::State& state, testsupport::Modsim* sim, int type, int com, int baudMultiplier,
              double ratioSeconds, const char* counter) {
  SPXHandle h = Open(type, com, baudMultiplier);
  if (!h) {
    state.SkipWithError("cannot open the link");
    return;
  }
  const std::string reply = "reply-next " + Hex(Block(type));
  uint8_t body[16];
  const int n = VerifyBody(body);
  for (auto _ : state) {
    state.PauseTiming();
    bool ok = sim->ok(reply);
    state.ResumeTiming();
    if (!ok || !SendPacket(AsLink(h), kAddress, body, n) || !ReadBlock(AsLink(h), type)) {
      state.SkipWithError("the transfer failed");
      break;
    }
  }
  state.counters[counter] = benchmark::Counter(static_cast<double>(state.iterations()) * ratioSeconds,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  SPXCloseDeviceEx(h);
}

double WireSeconds(int bytes, unsigned baud) { return bytes * 11.0 / baud; }

void BM_Transfer512Usb(benchmark::State& s) { Transfer(s, g_sim, kLinkUsb, kCom, 6, 0.0001, "x_budget"); }
void BM_Transfer512UDisk(benchmark::State& s) { Transfer(s, g_sim, kLinkUDisk, kCom, 6, 0.0001, "x_budget"); }
void BM_Transfer512Serial(benchmark::State& s) { Transfer(s, g_sim, kLinkSerial, kCom, 6, 0.0002, "x_budget"); }

// Paced serial at multiplier m: the command (16 bytes) and its answer move at the wire rate.
void BM_PacedCommandSerial(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  g_paced->ok("register 4 " + std::to_string(m));
  SPXHandle h = Open(kLinkSerial, kPacedCom, m);
  if (!h) {
    state.SkipWithError("cannot open the link");
    return;
  }
  VerifyPasswordRounds(state, h);
  state.counters["x_wire"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * WireSeconds(16 + 12, 9600u * static_cast<unsigned>(m)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  SPXCloseDeviceEx(h);
}

void BM_PacedTransfer512Serial(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  g_paced->ok("register 4 " + std::to_string(m));
  Transfer(state, g_paced, kLinkSerial, kPacedCom, m, WireSeconds(16 + 4 * 139, 9600u * static_cast<unsigned>(m)),
           "x_wire");
}

BENCHMARK(BM_CommandUsb)->UseRealTime();
BENCHMARK(BM_CommandUDisk)->UseRealTime();
BENCHMARK(BM_CommandSerial)->UseRealTime();
BENCHMARK(BM_Transfer512Usb)->UseRealTime();
BENCHMARK(BM_Transfer512UDisk)->UseRealTime();
BENCHMARK(BM_Transfer512Serial)->UseRealTime();
BENCHMARK(BM_PacedCommandSerial)->Arg(6)->Arg(12)->UseRealTime()->Iterations(200);
BENCHMARK(BM_PacedTransfer512Serial)->Arg(6)->Arg(12)->UseRealTime()->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto machine = std::make_unique<testsupport::TempMachine>();
  g_machine = machine.get();
  testsupport::Modsim sim(*machine, testsupport::ModsimLinks().usb().udisk().serial(kCom));
  testsupport::Modsim paced(*machine, testsupport::ModsimLinks().serial(kPacedCom).pace(),
                            machine->path("paced.state"));
  if (!sim.start() || !paced.start()) {
    std::fprintf(stderr, "link_bench: the simulator did not start: %s %s\n", sim.error().c_str(),
                 paced.error().c_str());
    return 1;
  }
  g_sim = &sim;
  g_paced = &paced;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
