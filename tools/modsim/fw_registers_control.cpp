// Control command "register <n> <value>": sets a module register directly (tests and the demo
// put a module at another baud rate or packet size without a host command).
#include "tools/modsim/fw_shared.h"

namespace modsim {
namespace {

std::string setRegister(FwContext& ctx, const std::vector<std::string>& args) {
  int reg = 0, value = 0;
  if (args.size() != 2 || !parseNumber(args[0], 0, 255, &reg) || !parseNumber(args[1], 0, 255, &value))
    return "error usage: register <n> <value>";
  if (reg == kRegBaud && (value < 1 || value > 12)) return "error baud multiplier must be 1..12";
  if (reg == kRegPacketSize && value > 3) return "error packet size code must be 0..3";
  ctx.state.registers[reg] = value;
  ctx.dirty = true;
  return "ok";
}

MODSIM_CONTROL("register", setRegister);

}  // namespace
}  // namespace modsim
