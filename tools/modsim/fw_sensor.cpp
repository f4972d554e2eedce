// The sensor: the finger on it (place, lift), captures, feature extraction, binarised images,
// image upload and download, and the module's automatic enrolment and identification.
#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>

#include "tools/modsim/fw_shared.h"

namespace modsim {

// ---- Shared helpers ----

std::string sessionGet(const ModuleState& s, const std::string& key, const std::string& fallback) {
  auto it = s.session.find(key);
  return it == s.session.end() ? fallback : it->second;
}

int sessionInt(const ModuleState& s, const std::string& key, int fallback) {
  std::string v = sessionGet(s, key);
  if (v.empty()) return fallback;
  try {
    return std::stoi(v);
  } catch (...) {
    return fallback;
  }
}

void sessionSet(ModuleState& s, const std::string& key, const std::string& value) { s.session[key] = value; }
void sessionErase(ModuleState& s, const std::string& key) { s.session.erase(key); }

void setForced(ModuleState& s, const std::string& key, int value, int times) {
  if (times == 0)
    sessionErase(s, key);
  else
    sessionSet(s, key, std::to_string(value) + " " + std::to_string(times));
}

bool takeForced(ModuleState& s, const std::string& key, int* value) {
  const std::string text = sessionGet(s, key);
  if (text.empty()) return false;
  int times = 0;
  *value = 0;
  std::istringstream in(text);
  in >> *value >> times;
  setForced(s, key, *value, std::max(times - 1, 0));
  return true;
}

bool parseNumber(const std::string& text, int lo, int hi, int* out, int base) {
  try {
    size_t used = 0;
    int v = std::stoi(text, &used, base);
    if (used != text.size() || v < lo || v > hi) return false;
    *out = v;
    return true;
  } catch (...) {
    return false;
  }
}

int matchThreshold(const ModuleState& s) {
  static const int kThresholds[] = {20, 35, 50, 65, 80};
  int level = std::clamp(s.reg(kRegSecurity, 3), 1, 5);
  return kThresholds[level - 1];
}

Bytes charBuffer(const ModuleState& s, int id) {
  auto it = s.charBuffers.find(id);
  if (it == s.charBuffers.end()) return Bytes(kTemplateBytes, 0);
  return it->second;
}

void setCharBuffer(ModuleState& s, int id, const Bytes& bytes) {
  Bytes b = bytes;
  b.resize(kTemplateBytes, 0);
  s.charBuffers[id] = std::move(b);
  std::string fresh = sessionGet(s, "fresh");
  std::string mark = std::to_string(id);
  if (fresh.find(mark) == std::string::npos) sessionSet(s, "fresh", fresh + mark);
}

uint8_t capture(FwContext& ctx) {
  std::string finger = sessionGet(ctx.state, "finger");
  if (finger.empty()) {
    ctx.wait(kNoFingerMs);
    return kResultNoFinger;
  }
  int quality = sessionInt(ctx.state, "quality", kDefaultQuality);
  int press = sessionInt(ctx.state, "press:" + finger, 0);
  sessionSet(ctx.state, "press:" + finger, std::to_string(press + 1));
  auto started = std::chrono::steady_clock::now();
  Bytes image = renderPress(finger, uint32_t(press), quality);
  auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (spent.count() < long(kCaptureMs)) ctx.wait(kCaptureMs - unsigned(spent.count()));
  ctx.state.image = std::move(image);
  ctx.dirty = true;
  return kResultOk;
}

uint8_t extractImage(const ModuleState& s, Bytes* tmpl) {
  if (s.image.size() != size_t(kImageBytes)) return kResultInvalidImage;
  Features f;
  int code = extractFeatures(s.image.data(), &f);
  if (code != kResultOk) return uint8_t(code);
  *tmpl = encodeTemplate(f);
  return kResultOk;
}

TemplateSearch::Hit searchLibrary(const ModuleState& s, const Bytes& tmpl, int first, int count) {
  static TemplateSearch search;
  Features probe;
  if (!decodeTemplate(tmpl.data(), tmpl.size(), &probe)) return TemplateSearch::Hit();
  return search.search(probe, s.library, first, count);
}

int firstFreePage(const ModuleState& s) {
  for (int page = 0; page < kLibraryPages; ++page)
    if (!s.library.count(page)) return page;
  return -1;
}

std::vector<Bytes> rawOrAck(FwContext& ctx, uint8_t code, const Bytes& data) {
  if (ctx.link == Link::Serial) {
    std::vector<Bytes> out{ctx.ack(code)};
    if (code == kResultOk) {
      std::vector<Bytes> packets = ctx.dataPackets(data);
      out.insert(out.end(), packets.begin(), packets.end());
    }
    return out;
  }
  if (code != kResultOk) return {ctx.ack(code)};
  return {data};
}

namespace {

// ---- Commands ----

std::vector<Bytes> getImage(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 1) return {ctx.ack(kResultPacketError)};
  return {ctx.ack(capture(ctx))};
}

std::vector<Bytes> genChar(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 2 || !validBuffer(payload[1])) return {ctx.ack(kResultPacketError)};
  Bytes tmpl;
  uint8_t code = extractImage(ctx.state, &tmpl);
  if (code == kResultOk) {
    setCharBuffer(ctx.state, payload[1], tmpl);
    ctx.dirty = true;
  }
  return {ctx.ack(code)};
}

std::vector<Bytes> genBinImage(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 2) return {ctx.ack(kResultPacketError)};
  if (ctx.state.image.size() != size_t(kImageBytes)) return {ctx.ack(kResultInvalidImage)};
  std::vector<uint8_t> picture;
  int code = binaryImage(ctx.state.image.data(), payload[1] != 0, &picture);
  if (code != kResultOk) return {ctx.ack(uint8_t(code))};
  ctx.state.image = std::move(picture);
  ctx.dirty = true;
  return {ctx.ack(kResultOk)};
}

// Serial images travel as 4-bit pixels, two to a byte, the first in the high half.
Bytes packImage(const Bytes& image) {
  Bytes packed(image.size() / 2);
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = uint8_t((image[2 * i] & 0xF0) | (image[2 * i + 1] >> 4));
  return packed;
}

std::vector<Bytes> upImage(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 1) return rawOrAck(ctx, kResultPacketError, Bytes());
  if (ctx.state.image.size() != size_t(kImageBytes)) return rawOrAck(ctx, kResultUploadImageFailed, Bytes());
  if (ctx.link == Link::Serial) return rawOrAck(ctx, kResultOk, packImage(ctx.state.image));
  return rawOrAck(ctx, kResultOk, ctx.state.image);
}

std::vector<Bytes> downImage(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 1)
    return ctx.link == Link::Serial ? std::vector<Bytes>{ctx.ack(kResultPacketError)} : std::vector<Bytes>{};
  auto received = std::make_shared<Bytes>();
  if (ctx.link == Link::Serial) {
    ctx.expectData([received](FwContext& c, const Bytes& chunk, bool last, bool* done) {
      received->insert(received->end(), chunk.begin(), chunk.end());
      if (received->size() > size_t(kImageBytes / 2)) received->resize(size_t(kImageBytes / 2));
      if (!last) return std::vector<Bytes>{};
      Bytes image(kImageBytes, 255);
      for (size_t i = 0; i < received->size(); ++i) {
        image[2 * i] = (*received)[i] & 0xF0;
        image[2 * i + 1] = uint8_t(((*received)[i] << 4) & 0xF0);
      }
      c.state.image = std::move(image);
      c.dirty = true;
      *done = true;
      return std::vector<Bytes>{};
    });
    return {ctx.ack(kResultOk)};
  }
  // USB: four writes of a quarter; UDisk: two of a half. No acknowledge on either.
  ctx.expectData([received](FwContext& c, const Bytes& chunk, bool, bool* done) {
    size_t room = size_t(kImageBytes) - received->size();
    received->insert(received->end(), chunk.begin(), chunk.begin() + long(std::min(room, chunk.size())));
    if (received->size() < size_t(kImageBytes)) return std::vector<Bytes>{};
    c.state.image = *received;
    c.dirty = true;
    *done = true;
    return std::vector<Bytes>{};
  });
  return {};
}

// Automatic enrolment: two presses of the finger on the sensor, merged and stored on the first
// free page; the page is answered.
std::vector<Bytes> autoEnroll(FwContext& ctx, const Bytes& payload) {
  Bytes page0{0, 0};
  if (payload.size() != 1) return {ctx.ack(kResultPacketError, page0)};
  int free = firstFreePage(ctx.state);
  if (free < 0) return {ctx.ack(kResultLibraryFull, page0)};
  std::vector<Features> presses;
  for (int i = 0; i < 2; ++i) {
    uint8_t code = capture(ctx);
    if (code != kResultOk) return {ctx.ack(code, page0)};
    Bytes tmpl;
    code = extractImage(ctx.state, &tmpl);
    if (code != kResultOk) return {ctx.ack(code, page0)};
    Features f;
    decodeTemplate(tmpl.data(), tmpl.size(), &f);
    presses.push_back(f);
  }
  Features merged;
  if (mergeFeatures(presses, matchThreshold(ctx.state), &merged) != 0) return {ctx.ack(kResultMergeFailed, page0)};
  Bytes tmpl = encodeTemplate(merged);
  ctx.state.charBuffers[1] = tmpl;
  ctx.state.charBuffers[2] = tmpl;
  ctx.state.library[free] = tmpl;
  ctx.dirty = true;
  Bytes data;
  put16(&data, free);
  return {ctx.ack(kResultOk, data)};
}

// Automatic identification: one press, searched over the whole library; page and score.
std::vector<Bytes> autoIdentify(FwContext& ctx, const Bytes& payload) {
  Bytes none{0, 0, 0, 0};
  if (payload.size() != 1) return {ctx.ack(kResultPacketError, none)};
  uint8_t code = capture(ctx);
  if (code != kResultOk) return {ctx.ack(code, none)};
  Bytes tmpl;
  code = extractImage(ctx.state, &tmpl);
  if (code != kResultOk) return {ctx.ack(code, none)};
  ctx.state.charBuffers[1] = tmpl;
  TemplateSearch::Hit hit = searchLibrary(ctx.state, tmpl, 0, kLibraryPages);
  if (hit.page < 0 || hit.score < matchThreshold(ctx.state)) return {ctx.ack(kResultNotFound, none)};
  Bytes data;
  put16(&data, hit.page);
  put16(&data, hit.score);
  return {ctx.ack(kResultOk, data)};
}

MODSIM_COMMAND(kOpGetImage, getImage);
MODSIM_COMMAND(kOpGetImageEnroll, getImage);
MODSIM_COMMAND(kOpGenChar, genChar);
MODSIM_COMMAND(kOpUpImage, upImage);
MODSIM_COMMAND(kOpDownImage, downImage);
MODSIM_COMMAND(kOpEnroll, autoEnroll);
MODSIM_COMMAND(kOpIdentify, autoIdentify);
MODSIM_COMMAND(kOpGenBinImage, genBinImage);

// ---- Control ----

std::string place(FwContext& ctx, const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return "error usage: place <finger> [quality 1..100]";
  int quality = kDefaultQuality;
  if (args.size() == 2) {
    if (!parseNumber(args[1], 1, 100, &quality)) return "error usage: place <finger> [quality 1..100]";
  }
  sessionSet(ctx.state, "finger", args[0]);
  sessionSet(ctx.state, "quality", std::to_string(quality));
  return "ok";
}

std::string lift(FwContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return "error usage: lift";
  sessionErase(ctx.state, "finger");
  sessionErase(ctx.state, "quality");
  return "ok";
}

MODSIM_CONTROL("place", place);
MODSIM_CONTROL("lift", lift);

}  // namespace
}  // namespace modsim
