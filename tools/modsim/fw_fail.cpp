// Forced confirmation codes: "fail <opcode> <code> [times]" answers the next times commands of
// that opcode with the code instead of running them; "ignore <opcode> [times]" acknowledges them
// with 0 without running them (a module that says it stored what it dropped).
#include "tools/modsim/fw_shared.h"

namespace modsim {
namespace {

std::string failLine(FwContext& ctx, const std::vector<std::string>& args) {
  const char* usage = "error usage: fail <opcode 0..255> <code 0..255> [times 1..1000000, or 0 to clear]";
  int opcode = 0, code = 0, times = 1;
  // Numbers in decimal or 0x...
  if (args.size() < 2 || args.size() > 3 || !parseNumber(args[0], 0, 255, &opcode, 0) ||
      !parseNumber(args[1], 0, 255, &code, 0) || (args.size() == 3 && !parseNumber(args[2], 0, 1000000, &times, 0)))
    return usage;
  setForced(ctx.state, "fail:" + std::to_string(opcode), code, times);
  return "ok";
}

std::string ignoreLine(FwContext& ctx, const std::vector<std::string>& args) {
  const char* usage = "error usage: ignore <opcode 0..255> [times 1..1000000, or 0 to clear]";
  int opcode = 0, times = 1;
  if (args.empty() || args.size() > 2 || !parseNumber(args[0], 0, 255, &opcode, 0) ||
      (args.size() == 2 && !parseNumber(args[1], 0, 1000000, &times, 0)))
    return usage;
  setForced(ctx.state, "ignore:" + std::to_string(opcode), 0, times);
  return "ok";
}

bool ignored(FwContext& ctx, const Bytes& payload, std::vector<Bytes>* out) {
  if (payload.empty()) return false;
  int unused = 0;
  if (!takeForced(ctx.state, "ignore:" + std::to_string(payload[0]), &unused)) return false;
  *out = {ctx.ack(kResultOk)};
  return true;
}

// Commands whose data the host sends on USB and UDisk without reading an answer.
bool rawDownload(uint8_t op) {
  return op == kOpDownChar || op == kOpDownImage || op == kOpDownElfData || op == kOpDownElfDataX;
}

bool forced(FwContext& ctx, const Bytes& payload, std::vector<Bytes>* out) {
  if (payload.empty()) return false;
  uint8_t op = payload[0];
  int code = 0;
  if (!takeForced(ctx.state, "fail:" + std::to_string(op), &code)) return false;
  if (code == 0) return false;  // "succeed": the command runs as usual
  if (ctx.link != Link::Serial && rawDownload(op)) {
    // The host sends its data without reading an answer: take it and drop it.
    auto taken = std::make_shared<uint64_t>(0);
    ctx.expectData([op, taken](FwContext&, const Bytes& chunk, bool, bool* done) {
      *taken += chunk.size();
      if (op == kOpDownChar) *done = true;
      if (op == kOpDownImage && *taken >= uint64_t(kImageBytes)) *done = true;
      // Firmware chunks are framed packets; the last one has id 8.
      if ((op == kOpDownElfData || op == kOpDownElfDataX) && chunk.size() > 6 && chunk[6] == kPidLastData) *done = true;
      return std::vector<Bytes>{};
    });
    *out = {};
    return true;
  }
  // For raw uploads on USB and UDisk the acknowledge takes the data's place (a short read).
  *out = {ctx.ack(uint8_t(code))};
  return true;
}

MODSIM_CONTROL("fail", failLine);
MODSIM_FILTER(forced);
MODSIM_CONTROL("ignore", ignoreLine);
MODSIM_FILTER(ignored);

}  // namespace
}  // namespace modsim
