// Control command "register <n> <value>": sets a module register directly (tests and the demo
// put a module at another baud rate or packet size without a host command).
#include <cstdlib>

#include "tools/modsim/fw_commands.h"

namespace modsim {
namespace {

bool toNumber(const std::string& s, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

std::string setRegister(FwContext& ctx, const std::vector<std::string>& args) {
  long reg = 0, value = 0;
  if (args.size() != 2 || !toNumber(args[0], 0, 255, &reg) || !toNumber(args[1], 0, 255, &value))
    return "error usage: register <n> <value>";
  if (reg == kRegBaud && (value < 1 || value > 12)) return "error baud multiplier must be 1..12";
  if (reg == kRegPacketSize && value > 3) return "error packet size code must be 0..3";
  ctx.state.registers[static_cast<int>(reg)] = static_cast<int>(value);
  ctx.dirty = true;
  return "ok";
}

MODSIM_CONTROL("register", setRegister);

}  // namespace
}  // namespace modsim
