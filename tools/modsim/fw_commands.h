// Inside the simulated firmware: the module state and the way command handlers plug in.
//
// Extension points (each handler file registers itself with a static object, no central list):
// - MODSIM_COMMAND(opcode, fn): fn(ctx, payload) answers one command packet (opcode: its kOp name,
//   sensorport/opcodes.h). payload starts with the opcode. Return the output units: usually
//   { ctx.ack(code, data) } with a kResult code; on serial several packets may be returned
//   (ctx.dataPackets), on USB and UDisk a raw data block is one unit.
// - ctx.expectData(phase): the host writes that follow (serial: data packets with id 2 or 8,
//   checked and unwrapped; USB and UDisk: each raw write as it came) go to phase until it
//   returns done = true. Use it for template, image and firmware downloads.
// - MODSIM_CONTROL(word, fn): a line of the control socket whose first word is word.
//   fn(ctx, args) answers "ok", "ok <text>" or "error <why>".
// - MODSIM_FILTER(fn): fn(ctx, payload, &out) runs before every command handler; returning true
//   answers the command with out instead (forced failures).
// - ModuleState::extra: named byte blobs kept in the state file for data of other handlers.
// - ctx.wait(ms): let time pass as the module would (a capture) without blocking the control
//   socket: the firmware lock is released during the wait.
// - ctx.dirty = true after a change of the state, so that it is written to the state file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sensorport/codes.h"
#include "sensorport/opcodes.h"
#include "tools/modsim/firmware.h"

namespace modsim {

// The module's confirmation codes and opcodes (sensorport/codes.h, opcodes.h) by their plain names.
using namespace sensorport;

constexpr int kLibraryPages = 1000;
constexpr int kNotepadPages = 16;
constexpr int kNotepadPageBytes = 32;
constexpr int kInfoPageBytes = 512;
constexpr int kTemplateBytes = 512;
constexpr int kImageBytes = 256 * 288;

struct ModuleState {
  std::array<uint8_t, 4> password{{0, 0, 0, 0}};
  uint32_t address = 0xFFFFFFFF;
  std::map<int, int> registers{{kRegBaud, 6}, {kRegSecurity, 3}, {kRegPacketSize, 2}};
  std::array<uint8_t, kInfoPageBytes> infoPage{};
  std::array<std::array<uint8_t, kNotepadPageBytes>, kNotepadPages> notepad{};
  std::map<int, Bytes> charBuffers;  // buffer id -> features or template
  Bytes image;                       // kImageBytes when a capture or download filled it
  std::map<int, Bytes> library;      // template pages 0..999 that hold a template
  std::map<std::string, Bytes> extra;
  // What is not kept in the state file: the finger on the sensor, press counts, forced codes.
  std::map<std::string, std::string> session;

  int reg(int n, int fallback = 0) const;
  int packetBytes() const { return 32 << (reg(kRegPacketSize, 2) & 3); }
  unsigned baud() const { return static_cast<unsigned>(reg(kRegBaud, 6)) * 9600u; }
  // The 16 bytes of SPXReadParTable, built from the registers and the address (big-endian words):
  // status, system id, library size, security level, address (4), packet size code, baud multiplier.
  std::array<uint8_t, 16> parameterTable() const;
  std::string uid() const;  // notepad page 0 up to its first zero byte
  void setUid(const std::string& text);
};

// Packet helpers shared by the firmware and the transports.
uint16_t packetSum(const uint8_t* from, size_t n);
// header, address, id, length, payload, sum.
Bytes framePacket(uint32_t address, uint8_t packetId, const Bytes& payload);
// True when data is one whole packet whose sum is right; *packetId and *payload are filled.
bool parsePacket(const Bytes& data, uint32_t* address, uint8_t* packetId, Bytes* payload, bool* sumOk);

class FwContext {
 public:
  FwContext(ModuleState& state, Link link, std::unique_lock<std::mutex>& lock)
      : state(state), link(link), lock_(lock) {}

  ModuleState& state;
  Link link;
  bool dirty = false;

  // An acknowledge: confirmation code then data.
  Bytes ack(uint8_t code, const Bytes& data = Bytes()) const;
  Bytes packet(uint8_t packetId, const Bytes& payload) const;
  // data cut into packets of the module's packet size, id 2 then id 8 for the last.
  std::vector<Bytes> dataPackets(const Bytes& data) const;

  // The data phase after this command: chunk is one data packet's payload (serial) or one raw
  // write (USB, UDisk); last is true for packet id 8 on serial and always on USB and UDisk.
  // The phase returns output units and sets *done when it wants no more data.
  using DataPhase = std::function<std::vector<Bytes>(FwContext&, const Bytes& chunk, bool last, bool* done)>;
  void expectData(DataPhase phase) { pending_ = std::move(phase); }
  DataPhase takePending() { return std::move(pending_); }

  void wait(unsigned ms);

 private:
  std::unique_lock<std::mutex>& lock_;
  DataPhase pending_;
};

using CommandHandler = std::vector<Bytes> (*)(FwContext& ctx, const Bytes& payload);
using ControlHandler = std::string (*)(FwContext& ctx, const std::vector<std::string>& args);
using CommandFilter = bool (*)(FwContext& ctx, const Bytes& payload, std::vector<Bytes>* out);

struct CommandRegistration {
  CommandRegistration(uint8_t opcode, CommandHandler handler);
};
struct ControlRegistration {
  ControlRegistration(const char* word, ControlHandler handler);
};
struct FilterRegistration {
  explicit FilterRegistration(CommandFilter filter);
};

CommandHandler findCommand(uint8_t opcode);

#define MODSIM_CAT2(a, b) a##b
#define MODSIM_CAT(a, b) MODSIM_CAT2(a, b)
#define MODSIM_COMMAND(opcode, fn) static ::modsim::CommandRegistration MODSIM_CAT(modsimCommand_, __LINE__)(opcode, fn)
#define MODSIM_CONTROL(word, fn) static ::modsim::ControlRegistration MODSIM_CAT(modsimControl_, __LINE__)(word, fn)
#define MODSIM_FILTER(fn) static ::modsim::FilterRegistration MODSIM_CAT(modsimFilter_, __LINE__)(fn)

}  // namespace modsim
