// System commands: registers, parameter table, password and address, random data, information
// page, notepad, port and user pins, flash burning and firmware download (accepted and
// acknowledged, never run), the maintenance command; the uid and list control lines.
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>

#include "tools/modsim/fw_shared.h"

namespace modsim {
namespace {

std::vector<Bytes> writeReg(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 3) return {ctx.ack(kResultPacketError)};
  int reg = payload[1], value = payload[2];
  bool valid = false;
  switch (reg) {
    case kRegBaud:
      valid = value >= 1 && value <= 12;
      break;
    case kRegSecurity:
      valid = value >= 1 && value <= 5;
      break;
    case kRegPacketSize:
      valid = value <= 3;
      break;
    default:
      return {ctx.ack(kResultBadRegister)};
  }
  if (!valid) return {ctx.ack(kResultBadRegisterValue)};
  // The acknowledge still goes out as things were (baud rate, packet size) before the change.
  Bytes reply = ctx.ack(kResultOk);
  ctx.state.registers[reg] = value;
  ctx.dirty = true;
  return {reply};
}

std::vector<Bytes> readParTable(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 1) return {ctx.ack(kResultPacketError)};
  auto t = ctx.state.parameterTable();
  return {ctx.ack(kResultOk, Bytes(t.begin(), t.end()))};
}

std::vector<Bytes> setPwd(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 5) return {ctx.ack(kResultPacketError)};
  std::memcpy(ctx.state.password.data(), payload.data() + 1, 4);
  ctx.dirty = true;
  return {ctx.ack(kResultOk)};
}

std::vector<Bytes> getRandom(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 1) return {ctx.ack(kResultPacketError)};
  static std::mt19937 gen{std::random_device{}()};
  uint32_t v = gen();
  return {ctx.ack(kResultOk, Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)})};
}

// The answer comes from the old address; later packets must go to the new one (or 0xFFFFFFFF).
std::vector<Bytes> setChipAddr(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 5) return {ctx.ack(kResultPacketError)};
  Bytes reply = ctx.ack(kResultOk);
  ctx.state.address =
      (uint32_t(payload[1]) << 24) | (uint32_t(payload[2]) << 16) | (uint32_t(payload[3]) << 8) | uint32_t(payload[4]);
  ctx.dirty = true;
  return {reply};
}

std::vector<Bytes> readInfPage(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 1) return rawOrAck(ctx, kResultPacketError, Bytes());
  return rawOrAck(ctx, kResultOk, Bytes(ctx.state.infoPage.begin(), ctx.state.infoPage.end()));
}

std::vector<Bytes> portControl(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 2) return {ctx.ack(kResultPacketError)};
  if (payload[1] > 1) return {ctx.ack(kResultPortFailed)};
  sessionSet(ctx.state, "port", payload[1] ? "on" : "off");
  return {ctx.ack(kResultOk)};
}

std::vector<Bytes> writeInfo(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 2 + size_t(kNotepadPageBytes)) return {ctx.ack(kResultPacketError)};
  int page = payload[1];
  if (page >= kNotepadPages) return {ctx.ack(kResultNotepadPage)};
  std::memcpy(ctx.state.notepad[size_t(page)].data(), payload.data() + 2, size_t(kNotepadPageBytes));
  ctx.dirty = true;
  return {ctx.ack(kResultOk)};
}

std::vector<Bytes> readInfo(FwContext& ctx, const Bytes& payload) {
  Bytes zeros(kNotepadPageBytes, 0);
  if (payload.size() != 2) return {ctx.ack(kResultPacketError, zeros)};
  int page = payload[1];
  if (page >= kNotepadPages) return {ctx.ack(kResultNotepadPage, zeros)};
  const auto& p = ctx.state.notepad[size_t(page)];
  return {ctx.ack(kResultOk, Bytes(p.begin(), p.end()))};
}

// Flash burning, both steps: acknowledged, recorded, nothing burnt.
std::vector<Bytes> burnCode(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 2) return {ctx.ack(kResultPacketError)};
  sessionSet(ctx.state, payload[0] == kOpBurnCode ? "burn-request" : "burn-confirm", std::to_string(payload[1]));
  return {ctx.ack(kResultOk)};
}

std::vector<Bytes> userDefine(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 3) return {ctx.ack(kResultPacketError)};
  sessionSet(ctx.state, "pin" + std::to_string(payload[1]), payload[2] ? "1" : "0");
  return {ctx.ack(kResultOk)};
}

std::vector<Bytes> maintenance(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 1) return {ctx.ack(kResultPacketError)};
  return {ctx.ack(kResultOk)};
}

// Firmware download (0x28, and 0x37 which also acknowledges every 4096 bytes on serial):
// [op, flash address (4), length (4), value]. The image is counted and dropped.
std::vector<Bytes> downElf(FwContext& ctx, const Bytes& payload) {
  bool serial = ctx.link == Link::Serial;
  if (payload.size() != 10) return serial ? std::vector<Bytes>{ctx.ack(kResultPacketError)} : std::vector<Bytes>{};
  uint8_t op = payload[0];
  uint32_t flash =
      (uint32_t(payload[1]) << 24) | (uint32_t(payload[2]) << 16) | (uint32_t(payload[3]) << 8) | payload[4];
  uint32_t announced =
      (uint32_t(payload[5]) << 24) | (uint32_t(payload[6]) << 16) | (uint32_t(payload[7]) << 8) | payload[8];
  struct Progress {
    uint64_t total = 0;
    uint64_t sinceAck = 0;
    bool badFrame = false;
  };
  auto progress = std::make_shared<Progress>();
  auto finish = [progress, announced, flash](FwContext& c) {
    uint8_t code = progress->total == announced && !progress->badFrame ? kResultOk : kResultBurnSize;
    std::ostringstream note;
    note << progress->total << "@" << std::hex << flash << (code == kResultOk ? "" : "!");
    sessionSet(c.state, "firmware", note.str());
    return code;
  };
  if (serial) {
    ctx.expectData([progress, op, finish](FwContext& c, const Bytes& chunk, bool last, bool* done) {
      progress->total += chunk.size();
      progress->sinceAck += chunk.size();
      if (last) {
        *done = true;
        return std::vector<Bytes>{c.ack(finish(c))};
      }
      if (op == kOpDownElfDataX && progress->sinceAck >= 4096) {
        progress->sinceAck = 0;
        return std::vector<Bytes>{c.ack(kResultOk)};
      }
      return std::vector<Bytes>{};
    });
    return {ctx.ack(kResultMoreData)};
  }
  // USB and UDisk: each raw write is one framed chunk (id 2, the last id 8); nothing is answered.
  ctx.expectData([progress, finish, announced](FwContext& c, const Bytes& chunk, bool, bool* done) {
    uint32_t address = 0;
    uint8_t pid = 0;
    Bytes data;
    bool sumOk = false;
    if (!parsePacket(chunk, &address, &pid, &data, &sumOk) || !sumOk || (pid != 0x02 && pid != 0x08)) {
      progress->badFrame = true;
      progress->total += chunk.size() > 11 ? chunk.size() - 11 : 0;
      if (chunk.size() > 6) pid = chunk[6];
    } else {
      progress->total += data.size();
    }
    if (pid == kPidLastData || progress->total >= announced) {
      finish(c);
      *done = true;
    }
    return std::vector<Bytes>{};
  });
  return {};
}

MODSIM_COMMAND(kOpWriteReg, writeReg);
MODSIM_COMMAND(kOpReadParTable, readParTable);
MODSIM_COMMAND(kOpSetPwd, setPwd);
MODSIM_COMMAND(kOpGetRandomData, getRandom);
MODSIM_COMMAND(kOpSetChipAddr, setChipAddr);
MODSIM_COMMAND(kOpReadInfPage, readInfPage);
MODSIM_COMMAND(kOpPortControl, portControl);
MODSIM_COMMAND(kOpWriteInfo, writeInfo);
MODSIM_COMMAND(kOpReadInfo, readInfo);
MODSIM_COMMAND(kOpBurnCode, burnCode);
MODSIM_COMMAND(kOpBurnCodeConfirm, burnCode);
MODSIM_COMMAND(kOpDoUserDefine, userDefine);
MODSIM_COMMAND(kOpClear5xxFlag, maintenance);
MODSIM_COMMAND(kOpDownElfData, downElf);
MODSIM_COMMAND(kOpDownElfDataX, downElf);

// ---- Control ----

std::string uidLine(FwContext& ctx, const std::vector<std::string>& args) {
  if (args.empty()) return "ok " + ctx.state.uid();
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  if (text.size() > size_t(kNotepadPageBytes)) return "error the identifier holds at most 32 bytes";
  ctx.state.setUid(text);
  ctx.dirty = true;
  return "ok";
}

// list [pages]: the occupied library pages; list fingers: the finger on the sensor and the
// presses made so far; list pins: the session's pins, port and download records.
std::string listLine(FwContext& ctx, const std::vector<std::string>& args) {
  std::string what = args.empty() ? "pages" : args[0];
  std::ostringstream out;
  if (args.size() > 1) return "error usage: list [pages|fingers|pins]";
  if (what == "pages") {
    out << "ok " << ctx.state.library.size();
    for (const auto& e : ctx.state.library) out << " " << e.first;
  } else if (what == "fingers") {
    out << "ok placed=" << sessionGet(ctx.state, "finger", "none");
    if (!sessionGet(ctx.state, "finger").empty()) out << " quality=" << sessionGet(ctx.state, "quality");
    for (const auto& e : ctx.state.session)
      if (e.first.compare(0, 6, "press:") == 0) out << " " << e.first.substr(6) << "=" << e.second;
  } else if (what == "pins") {
    out << "ok";
    for (const auto& e : ctx.state.session)
      if (e.first.compare(0, 3, "pin") == 0 || e.first == "port" || e.first.compare(0, 4, "burn") == 0 ||
          e.first == "firmware")
        out << " " << e.first << "=" << e.second;
  } else {
    return "error usage: list [pages|fingers|pins]";
  }
  return out.str();
}

MODSIM_CONTROL("uid", uidLine);
MODSIM_CONTROL("list", listLine);

}  // namespace
}  // namespace modsim
