// Forced match scores: "score <n> [times]" answers the next times matches (0x03) with score n,
// and with the confirmation code the module's threshold gives that score, instead of comparing
// the char buffers. Tests reach the edges of a caller's own score check with it.
#include "tools/modsim/fw_shared.h"

namespace modsim {
namespace {

const char kKey[] = "score";

std::string scoreLine(FwContext& ctx, const std::vector<std::string>& args) {
  const char* usage = "error usage: score <0..65535> [times 1..1000000, or 0 to clear]";
  int score = 0, times = 1;
  if (args.empty() || args.size() > 2 || !parseNumber(args[0], 0, 65535, &score) ||
      (args.size() == 2 && !parseNumber(args[1], 0, 1000000, &times)))
    return usage;
  setForced(ctx.state, kKey, score, times);
  return "ok";
}

bool forcedScore(FwContext& ctx, const Bytes& payload, std::vector<Bytes>* out) {
  if (payload.size() != 1 || payload[0] != kOpMatch) return false;
  int score = 0;
  if (!takeForced(ctx.state, kKey, &score)) return false;
  Bytes data;
  put16(&data, score);
  *out = {ctx.ack(score >= matchThreshold(ctx.state) ? kResultOk : kResultNoMatch, data)};
  return true;
}

MODSIM_CONTROL("score", scoreLine);
MODSIM_FILTER(forcedScore);

}  // namespace
}  // namespace modsim
