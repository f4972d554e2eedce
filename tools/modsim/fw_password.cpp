// Password verification (0x13): the four bytes against the module password.
#include <cstring>

#include "tools/modsim/fw_commands.h"

namespace modsim {
namespace {

std::vector<Bytes> verifyPassword(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 5) return {ctx.ack(kResultPacketError)};
  bool same = std::memcmp(payload.data() + 1, ctx.state.password.data(), 4) == 0;
  return {ctx.ack(same ? kResultOk : kResultPasswordError)};
}

MODSIM_COMMAND(kOpVfyPwd, verifyPassword);

}  // namespace
}  // namespace modsim
