// Forced template counts: "count <n> [times]" answers the next times template-count reads (0x1D)
// with n instead of the library's own count. Tests give a caller a module whose count disagrees
// with what it wrote.
#include "tools/modsim/fw_shared.h"

namespace modsim {
namespace {

const char kKey[] = "count";

std::string countLine(FwContext& ctx, const std::vector<std::string>& args) {
  const char* usage = "error usage: count <0..65535> [times 1..1000000, or 0 to clear]";
  int count = 0, times = 1;
  if (args.empty() || args.size() > 2 || !parseNumber(args[0], 0, 65535, &count) ||
      (args.size() == 2 && !parseNumber(args[1], 0, 1000000, &times)))
    return usage;
  setForced(ctx.state, kKey, count, times);
  return "ok";
}

bool forcedCount(FwContext& ctx, const Bytes& payload, std::vector<Bytes>* out) {
  if (payload.size() != 1 || payload[0] != kOpTemplateNum) return false;
  int count = 0;
  if (!takeForced(ctx.state, kKey, &count)) return false;
  Bytes data;
  put16(&data, count);
  *out = {ctx.ack(kResultOk, data)};
  return true;
}

MODSIM_CONTROL("count", countLine);
MODSIM_FILTER(forcedCount);

}  // namespace
}  // namespace modsim
