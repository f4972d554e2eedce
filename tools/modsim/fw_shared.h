// Helpers shared by the command handlers of the finger, library and system commands.
#pragma once

#include <string>
#include <vector>

#include "tools/modsim/fingermodel.h"
#include "tools/modsim/fw_commands.h"

namespace modsim {

// Char buffers 0..3 exist (the SDK's enrolment fills 0, 1 and 2; searches take 1..3).
constexpr int kCharBuffers = 4;
inline bool validBuffer(int id) { return id >= 0 && id < kCharBuffers; }

// Timing of the sensor, in ms.
constexpr unsigned kCaptureMs = 250;  // a capture with a finger on the sensor
constexpr unsigned kNoFingerMs = 20;  // the answer "no finger"

inline int word16(const Bytes& p, size_t at) { return (int(p[at]) << 8) | p[at + 1]; }
inline void put16(Bytes* b, int v) {
  b->push_back(uint8_t(v >> 8));
  b->push_back(uint8_t(v));
}

// Session values (not kept in the state file).
std::string sessionGet(const ModuleState& s, const std::string& key, const std::string& fallback = std::string());
int sessionInt(const ModuleState& s, const std::string& key, int fallback = 0);
void sessionSet(ModuleState& s, const std::string& key, const std::string& value);
void sessionErase(ModuleState& s, const std::string& key);

// A forced answer for the next times commands, a session value "<value> <times>"; times 0
// clears it. takeForced() uses it up once: false when there is none.
void setForced(ModuleState& s, const std::string& key, int value, int times);
bool takeForced(ModuleState& s, const std::string& key, int* value);

// A control command's number argument: the whole text in base (10, or 0 for "0x..." too) and
// within lo..hi.
bool parseNumber(const std::string& text, int lo, int hi, int* out, int base = 10);

// Score at or above which a match counts, by the security level (register 5, 1..5).
int matchThreshold(const ModuleState& s);

// The char buffer's bytes (512 zero bytes when it was never written), and a write that also
// marks the buffer as filled since the last merge.
Bytes charBuffer(const ModuleState& s, int id);
void setCharBuffer(ModuleState& s, int id, const Bytes& bytes);

// A capture: waits as the sensor does; with a finger placed the image buffer receives its next
// press and the result is 0, otherwise 2.
uint8_t capture(FwContext& ctx);

// Feature extraction of the image buffer into a template (code 0, 6, 7 or 21).
uint8_t extractImage(const ModuleState& s, Bytes* tmpl);

// Best match of a template among library pages first .. first + count - 1.
TemplateSearch::Hit searchLibrary(const ModuleState& s, const Bytes& tmpl, int first, int count);

// The first free library page, or -1.
int firstFreePage(const ModuleState& s);

// Output for a command whose answer on USB and UDisk is raw data without an acknowledge: the
// acknowledge alone when the command fails (a short read for the host), else the data.
std::vector<Bytes> rawOrAck(FwContext& ctx, uint8_t code, const Bytes& data);

}  // namespace modsim
