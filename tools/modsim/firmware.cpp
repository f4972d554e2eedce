// The firmware core: module state and its state file, packet checks, command dispatch.
#include "tools/modsim/firmware.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "tools/modsim/fw_commands.h"

namespace modsim {

namespace {

// Handlers add themselves to one process-wide table, and Firmware routes host writes and control
// lines to them under one mutex. A host write goes first to an open data phase on the same link;
// otherwise it is parsed, its address and sum are checked, and dispatch asks the filters before
// the opcode's handler. Handlers reach the state through a FwContext, which brings back a dirty
// flag and possibly the next data phase; a dirty state is written out whole before the answer is
// returned.
struct Registry {
  // Indexed directly by the opcode byte, so 256 entries cover every value; a null entry marks an
  // opcode without a handler.
  CommandHandler commands[256] = {};
  std::map<std::string, ControlHandler> controls;
  std::vector<CommandFilter> filters;
};

// Built on the first call, because registration objects in other files run during static
// initialization, whose order across files is not fixed. A plain global could be used before it
// was constructed.
Registry& registry() {
  static Registry r;
  return r;
}

// ---- State file: "TSMODSIM1\n", then records [u16 key length][key][u32 data length][data]. ----
const char kMagic[] = "TSMODSIM1\n";

// Both lengths go high byte first. The address record, for example, takes 17 bytes: 00 07, the
// seven letters of "address", 00 00 00 04 and the four address bytes.
void putRecord(std::string& out, const std::string& key, const uint8_t* data, size_t n) {
  out.push_back(static_cast<char>(key.size() >> 8));
  out.push_back(static_cast<char>(key.size() & 0xFF));
  out += key;
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((n >> s) & 0xFF));
  out.append(reinterpret_cast<const char*>(data), n);
}

void putRecord(std::string& out, const std::string& key, const Bytes& data) {
  putRecord(out, key, data.data(), data.size());
}

Bytes u32Bytes(uint32_t v) {
  return Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
               static_cast<uint8_t>(v)};
}

uint32_t readU32(const uint8_t* p) {
  // Each byte is widened before its shift; promoted to a signed int instead, a first byte of 0x80
  // or more would run into the sign bit.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Numbered entries carry their index in the key, as in "tpl/12", so gaps in a map need no filler.
// An empty image gets no record and so reads back as empty.
std::string serialize(const ModuleState& s) {
  std::string out(kMagic);
  putRecord(out, "password", s.password.data(), s.password.size());
  putRecord(out, "address", u32Bytes(s.address));
  for (const auto& r : s.registers) putRecord(out, "reg/" + std::to_string(r.first), u32Bytes(uint32_t(r.second)));
  putRecord(out, "infopage", s.infoPage.data(), s.infoPage.size());
  for (int i = 0; i < kNotepadPages; ++i)
    putRecord(out, "notepad/" + std::to_string(i), s.notepad[i].data(), s.notepad[i].size());
  for (const auto& c : s.charBuffers) putRecord(out, "charbuf/" + std::to_string(c.first), c.second);
  if (!s.image.empty()) putRecord(out, "image", s.image);
  for (const auto& t : s.library) putRecord(out, "tpl/" + std::to_string(t.first), t.second);
  for (const auto& x : s.extra) putRecord(out, "x/" + x.first, x.second);
  return out;
}

// stoi throws on text that does not start with a number and on values beyond int; both end as
// false. "notepad/3" gives 3, a bare "notepad/" is refused, and range checks are left to the
// caller.
bool numberAfter(const std::string& key, const char* prefix, int* n) {
  size_t len = std::strlen(prefix);
  if (key.compare(0, len, prefix) != 0 || key.size() == len) return false;
  try {
    *n = std::stoi(key.substr(len));
  } catch (...) {
    return false;
  }
  return true;
}

// Fails on a wrong magic or a record cut short, by which time earlier records are already in *s,
// so the caller passes a scratch state. Records with an unknown key or an unfitting size are
// skipped, and anything without a record keeps the value *s came with.
bool deserialize(const std::string& in, ModuleState* s) {
  size_t magic = std::strlen(kMagic);
  if (in.compare(0, magic, kMagic) != 0) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
  size_t pos = magic, end = in.size();
  while (pos < end) {
    if (end - pos < 2) return false;
    size_t klen = (size_t(p[pos]) << 8) | p[pos + 1];
    pos += 2;
    // One check covers the key and the four length bytes behind it. pos never passes end, so the
    // subtraction cannot wrap.
    if (end - pos < klen + 4) return false;
    std::string key(in, pos, klen);
    pos += klen;
    size_t dlen = readU32(p + pos);
    pos += 4;
    if (end - pos < dlen) return false;
    Bytes data(p + pos, p + pos + dlen);
    pos += dlen;
    int n = 0;
    if (key == "password" && dlen == 4) {
      std::memcpy(s->password.data(), data.data(), 4);
    } else if (key == "address" && dlen == 4) {
      s->address = readU32(data.data());
    } else if (numberAfter(key, "reg/", &n) && dlen == 4) {
      s->registers[n] = static_cast<int>(readU32(data.data()));
    } else if (key == "infopage" && dlen == kInfoPageBytes) {
      std::memcpy(s->infoPage.data(), data.data(), dlen);
    } else if (numberAfter(key, "notepad/", &n) && n >= 0 && n < kNotepadPages && dlen == kNotepadPageBytes) {
      std::memcpy(s->notepad[n].data(), data.data(), dlen);
    } else if (numberAfter(key, "charbuf/", &n)) {
      s->charBuffers[n] = data;
    } else if (key == "image") {
      s->image = data;
    } else if (numberAfter(key, "tpl/", &n) && n >= 0 && n < kLibraryPages) {
      s->library[n] = data;
    } else if (key.compare(0, 2, "x/") == 0) {
      s->extra[key.substr(2)] = data;
    }
  }
  return true;
}

ModuleState factoryState() {
  ModuleState s;
  const char info[] = "Tessaly simulated fingerprint module";
  std::memcpy(s.infoPage.data(), info, sizeof info - 1);
  s.setUid("TSIM-0001");
  return s;
}

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

}  // namespace

// ---- Module state ----

int ModuleState::reg(int n, int fallback) const {
  auto it = registers.find(n);
  return it == registers.end() ? fallback : it->second;
}

std::array<uint8_t, 16> ModuleState::parameterTable() const {
  std::array<uint8_t, 16> t{};
  // Stores the low 16 bits of v, high byte first: the library size 1000 becomes 03 E8.
  auto word = [&t](int at, int v) {
    t[at] = static_cast<uint8_t>((v >> 8) & 0xFF);
    t[at + 1] = static_cast<uint8_t>(v & 0xFF);
  };
  word(0, 0);                     // status register
  word(2, 0x0009);                // system identifier
  word(4, kLibraryPages);         // library size
  word(6, reg(kRegSecurity, 3));  // security level
  t[8] = static_cast<uint8_t>(address >> 24);
  t[9] = static_cast<uint8_t>(address >> 16);
  t[10] = static_cast<uint8_t>(address >> 8);
  t[11] = static_cast<uint8_t>(address);
  word(12, reg(kRegPacketSize, 2));  // packet size code
  word(14, reg(kRegBaud, 6));        // baud multiplier
  return t;
}

std::string ModuleState::uid() const {
  const auto& page = notepad[0];
  size_t n = 0;
  while (n < page.size() && page[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(page.data()), n);
}

// Clearing the page first matters because uid() reads up to the first zero: "AB" copied over
// "TSIM-0001" would otherwise read back as "ABIM-0001". Text beyond the page's 32 bytes is cut,
// and a full page then has no zero byte.
void ModuleState::setUid(const std::string& text) {
  notepad[0].fill(0);
  std::memcpy(notepad[0].data(), text.data(), std::min(text.size(), notepad[0].size()));
}

// ---- Packets ----

uint16_t packetSum(const uint8_t* from, size_t n) {
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) sum += from[i];
  return static_cast<uint16_t>(sum & 0xFFFF);
}

Bytes framePacket(uint32_t address, uint8_t packetId, const Bytes& payload) {
  Bytes p;
  p.reserve(payload.size() + 11);
  p.push_back(0xEF);
  p.push_back(0x01);
  Bytes a = u32Bytes(address);
  p.insert(p.end(), a.begin(), a.end());
  p.push_back(packetId);
  // The length field counts the two sum bytes as well as the payload.
  size_t len = payload.size() + 2;
  p.push_back(static_cast<uint8_t>(len >> 8));
  p.push_back(static_cast<uint8_t>(len & 0xFF));
  p.insert(p.end(), payload.begin(), payload.end());
  // The sum starts at the packet id and leaves out header and address. For id 7 and the single
  // payload byte 0 it is 7 + 0 + 3 + 0 = 10, sent as 00 0A.
  uint16_t sum = packetSum(p.data() + 6, p.size() - 6);
  p.push_back(static_cast<uint8_t>(sum >> 8));
  p.push_back(static_cast<uint8_t>(sum & 0xFF));
  return p;
}

// The return value speaks for the framing only; a wrong sum still returns true with *sumOk false,
// which lets hostWrite answer it with an error instead of silence. On false the outputs are left
// untouched.
bool parsePacket(const Bytes& data, uint32_t* address, uint8_t* packetId, Bytes* payload, bool* sumOk) {
  if (data.size() < 11 || data[0] != 0xEF || data[1] != 0x01) return false;
  size_t len = (size_t(data[7]) << 8) | data[8];
  // Nine bytes precede the counted part, so a length of 3 needs exactly 12 bytes; trailing bytes
  // are refused too.
  if (len < 2 || data.size() != 9 + len) return false;
  *address = readU32(data.data() + 2);
  *packetId = data[6];
  payload->assign(data.begin() + 9, data.end() - 2);
  // Leaves out the 6 bytes before the id and the 2 sum bytes at the end.
  uint16_t sum = packetSum(data.data() + 6, data.size() - 8);
  *sumOk = (uint16_t(data[data.size() - 2]) << 8 | data[data.size() - 1]) == sum;
  return true;
}

// ---- Context ----

Bytes FwContext::ack(uint8_t code, const Bytes& data) const {
  Bytes payload;
  payload.reserve(data.size() + 1);
  payload.push_back(code);
  payload.insert(payload.end(), data.begin(), data.end());
  return framePacket(state.address, kPidAck, payload);
}

Bytes FwContext::packet(uint8_t packetId, const Bytes& payload) const {
  return framePacket(state.address, packetId, payload);
}

// With the default 128-byte packets, 300 bytes become chunks of 128, 128 and 44. The loop tests at
// its end, so empty data still yields one empty last packet and the receiver sees the transfer
// finish.
std::vector<Bytes> FwContext::dataPackets(const Bytes& data) const {
  std::vector<Bytes> out;
  size_t step = static_cast<size_t>(state.packetBytes());
  size_t pos = 0;
  do {
    size_t n = std::min(step, data.size() - pos);
    Bytes chunk(data.begin() + pos, data.begin() + pos + n);
    pos += n;
    out.push_back(packet(pos >= data.size() ? kPidLastData : kPidData, chunk));
  } while (pos < data.size());
  return out;
}

// Other threads may change the state during the sleep, so a handler must look up again whatever it
// read before the call. The lock is held again on return, which the caller needs for saving.
void FwContext::wait(unsigned ms) {
  if (lock_.owns_lock()) lock_.unlock();
  platform::sleepMs(ms);
  lock_.lock();
}

// ---- Registration ----

CommandRegistration::CommandRegistration(uint8_t opcode, CommandHandler handler) {
  // A second registration of the same opcode replaces the first.
  registry().commands[opcode] = handler;
}

ControlRegistration::ControlRegistration(const char* word, ControlHandler handler) {
  registry().controls[word] = handler;
}

FilterRegistration::FilterRegistration(CommandFilter filter) { registry().filters.push_back(filter); }

CommandHandler findCommand(uint8_t opcode) { return registry().commands[opcode]; }

// ---- Firmware ----

struct Firmware::Impl {
  std::string stateFile;
  std::mutex mutex;
  ModuleState state;
  // Empty while no command is waiting for data.
  FwContext::DataPhase pending;
  Link pendingLink = Link::Serial;

  // Writes a temporary file and renames it over the old one, so a failed write leaves the previous
  // state file in place. An empty path keeps the module in memory only.
  void save() {
    if (stateFile.empty()) return;
    std::string tmp = stateFile + ".tmp";
    {
      // The stream lives in its own block so that it is flushed and closed before the rename.
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      std::string data = serialize(state);
      out.write(data.data(), static_cast<std::streamsize>(data.size()));
      if (!out) {
        std::fprintf(stderr, "modsim: cannot write state file %s\n", tmp.c_str());
        return;
      }
    }
    if (std::rename(tmp.c_str(), stateFile.c_str()) != 0)
      std::fprintf(stderr, "modsim: cannot replace state file %s\n", stateFile.c_str());
  }

  void load() {
    std::ifstream in(stateFile, std::ios::binary);
    if (!in) {
      state = factoryState();
      save();
      return;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ModuleState loaded;
    // The damaged file is not overwritten here; it stays as it is until the next save.
    if (!deserialize(data, &loaded)) {
      std::fprintf(stderr, "modsim: state file %s is damaged; starting from factory state\n", stateFile.c_str());
      state = factoryState();
      return;
    }
    state = std::move(loaded);
  }

  // Runs one step of the open data phase. The phase is moved out first, then one of three things
  // follows: a new phase set through expectData takes over, an unfinished one is put back, or a
  // finished one is dropped.
  std::vector<Bytes> runPhase(std::unique_lock<std::mutex>& lock, Link link, const Bytes& chunk, bool last) {
    FwContext ctx(state, link, lock);
    FwContext::DataPhase phase = std::move(pending);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    pending = nullptr;
    bool done = false;
    std::vector<Bytes> out = phase(ctx, chunk, last, &done);
    if (FwContext::DataPhase next = ctx.takePending()) {
      pending = std::move(next);
    } else if (!done) {
      pending = std::move(phase);
    }
    pendingLink = link;
    if (ctx.dirty) save();
    return out;
  }

  // The first filter to return true ends the search and its output is the answer. An empty payload
  // and an opcode without a handler both get the packet error code.
  std::vector<Bytes> dispatch(std::unique_lock<std::mutex>& lock, Link link, const Bytes& payload) {
    FwContext ctx(state, link, lock);
    std::vector<Bytes> out;
    bool handled = false;
    for (CommandFilter f : registry().filters) {
      if (f(ctx, payload, &out)) {
        handled = true;
        break;
      }
    }
    if (!handled) {
      CommandHandler h = payload.empty() ? nullptr : findCommand(payload[0]);
      out = h ? h(ctx, payload) : std::vector<Bytes>{ctx.ack(kResultPacketError)};
    }
    // Taken after filters and handler alike; it is empty unless one of them called expectData.
    pending = ctx.takePending();
    pendingLink = link;
    if (ctx.dirty) save();
    return out;
  }
};

Firmware::Firmware(std::string stateFile) : impl_(new Impl) {
  impl_->stateFile = std::move(stateFile);
  impl_->load();
}

Firmware::~Firmware() = default;

std::vector<Bytes> Firmware::hostWrite(Link link, const Bytes& data) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  uint32_t address = 0;
  uint8_t pid = 0;
  Bytes payload;
  bool sumOk = false;
  bool isPacket = parsePacket(data, &address, &pid, &payload, &sumOk);

  if (impl_->pending && impl_->pendingLink == link) {
    if (link != Link::Serial) {
      // A raw write belongs to the data phase unless it is a new command packet.
      if (!(isPacket && sumOk && pid == kPidCommand)) return impl_->runPhase(lock, link, data, true);
    } else if (isPacket && (pid == kPidData || pid == kPidLastData)) {
      // A damaged data packet ends the whole phase, so the host has to start again with the
      // command.
      if (!sumOk) {
        impl_->pending = nullptr;
        FwContext ctx(impl_->state, link, lock);
        return {ctx.ack(kResultPacketError)};
      }
      return impl_->runPhase(lock, link, payload, pid == kPidLastData);
    }
  }
  // Whatever did not feed the phase abandons it, such as a new command or a write on another link.
  impl_->pending = nullptr;

  if (!isPacket) return {};
  // A foreign address gets no answer at all, while 0xFFFFFFFF reaches the module whatever its own
  // address is.
  if (address != impl_->state.address && address != 0xFFFFFFFF) return {};
  FwContext ctx(impl_->state, link, lock);
  if (!sumOk || pid != kPidCommand) return {ctx.ack(kResultPacketError)};
  return impl_->dispatch(lock, link, payload);
}

// Returns an empty string for a blank line or an unregistered first word; the handler gets the
// remaining words as arguments.
std::string Firmware::control(const std::string& line) {
  std::vector<std::string> words = splitWords(line);
  if (words.empty()) return std::string();
  auto it = registry().controls.find(words[0]);
  if (it == registry().controls.end()) return std::string();
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // A data phase set from a control handler has no effect, since this context's phase is never
  // taken.
  FwContext ctx(impl_->state, Link::Serial, lock);
  std::vector<std::string> args(words.begin() + 1, words.end());
  std::string answer = it->second(ctx, args);
  if (ctx.dirty) impl_->save();
  return answer;
}

// The lock keeps the line consistent. It is free while a handler sits in wait, so a status can be
// answered in the middle of a command.
std::string Firmware::status() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  const ModuleState& s = impl_->state;
  char addr[16];
  std::snprintf(addr, sizeof addr, "%08x", s.address);
  std::ostringstream out;
  out << "address=" << addr << " baud=" << s.baud() << " packet=" << s.packetBytes()
      << " security=" << s.reg(kRegSecurity, 3) << " templates=" << s.library.size() << " uid=" << s.uid();
  auto finger = s.session.find("finger");
  out << " finger=" << (finger == s.session.end() ? std::string("none") : finger->second);
  return out.str();
}

std::string Firmware::uid() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->state.uid();
}

unsigned Firmware::baud() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->state.baud();
}

}  // namespace modsim
