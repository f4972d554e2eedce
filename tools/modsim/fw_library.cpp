// Char buffers and the template library: match, search, merge, store, load, upload, download,
// delete, empty, template count and the occupancy index.
#include <algorithm>
#include <memory>

#include "tools/modsim/fw_shared.h"

namespace modsim {
namespace {

bool decodeBuffer(const ModuleState& s, int id, Features* f) {
  Bytes b = charBuffer(s, id);
  return decodeTemplate(b.data(), b.size(), f);
}

std::vector<Bytes> match(FwContext& ctx, const Bytes& payload) {
  Bytes zero{0, 0};
  if (payload.size() != 1) return {ctx.ack(kResultPacketError, zero)};
  Features a, b;
  int score = 0;
  if (decodeBuffer(ctx.state, 1, &a) && decodeBuffer(ctx.state, 2, &b)) score = matchScore(a, b);
  Bytes data;
  put16(&data, score);
  return {ctx.ack(score >= matchThreshold(ctx.state) ? kResultOk : kResultNoMatch, data)};
}

// Search (0x04) and high-speed search (0x1B): [op, buffer, start page (2), page count (2)],
// answered with the page and its score.
std::vector<Bytes> search(FwContext& ctx, const Bytes& payload) {
  Bytes none{0, 0, 0, 0};
  if (payload.size() != 6 || !validBuffer(payload[1])) return {ctx.ack(kResultPacketError, none)};
  int first = word16(payload, 2), count = word16(payload, 4);
  if (first >= kLibraryPages) return {ctx.ack(kResultPageRange, none)};
  TemplateSearch::Hit hit = searchLibrary(ctx.state, charBuffer(ctx.state, payload[1]), first, count);
  if (hit.page < 0 || hit.score < matchThreshold(ctx.state)) return {ctx.ack(kResultNotFound, none)};
  Bytes data;
  put16(&data, hit.page);
  put16(&data, hit.score);
  return {ctx.ack(kResultOk, data)};
}

// Merges the buffers filled since the last merge (at least two; else buffers 1 and 2) into one
// template, left in buffers 1 and 2.
std::vector<Bytes> regModule(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 1) return {ctx.ack(kResultPacketError)};
  std::string fresh = sessionGet(ctx.state, "fresh");
  sessionErase(ctx.state, "fresh");
  auto tryMerge = [&](const std::vector<int>& ids, Features* out) {
    std::vector<Features> presses;
    for (int id : ids) {
      Features f;
      if (decodeBuffer(ctx.state, id, &f)) presses.push_back(f);
    }
    return presses.size() >= 2 && mergeFeatures(presses, matchThreshold(ctx.state), out) == 0;
  };
  std::vector<int> ids;
  for (int id = 0; id < kCharBuffers; ++id)
    if (fresh.find(char('0' + id)) != std::string::npos) ids.push_back(id);
  Features merged;
  bool ok = ids.size() >= 2 && tryMerge(ids, &merged);
  if (!ok && ids != std::vector<int>{1, 2}) ok = tryMerge({1, 2}, &merged);
  if (!ok) return {ctx.ack(kResultMergeFailed)};
  Bytes tmpl = encodeTemplate(merged);
  ctx.state.charBuffers[1] = tmpl;
  ctx.state.charBuffers[2] = tmpl;
  ctx.dirty = true;
  return {ctx.ack(kResultOk)};
}

std::vector<Bytes> storeChar(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 4 || !validBuffer(payload[1])) return {ctx.ack(kResultPacketError)};
  int page = word16(payload, 2);
  if (page >= kLibraryPages) return {ctx.ack(kResultPageRange)};
  ctx.state.library[page] = charBuffer(ctx.state, payload[1]);
  ctx.dirty = true;
  return {ctx.ack(kResultOk)};
}

std::vector<Bytes> loadChar(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 4 || !validBuffer(payload[1])) return {ctx.ack(kResultPacketError)};
  int page = word16(payload, 2);
  if (page >= kLibraryPages) return {ctx.ack(kResultPageRange)};
  auto it = ctx.state.library.find(page);
  if (it == ctx.state.library.end()) return {ctx.ack(kResultReadPageFailed)};
  setCharBuffer(ctx.state, payload[1], it->second);
  ctx.dirty = true;
  return {ctx.ack(kResultOk)};
}

// Upload: serial gets the acknowledge and data packets; USB and UDisk the 512 bytes alone.
std::vector<Bytes> upChar(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 2 || !validBuffer(payload[1])) return rawOrAck(ctx, kResultPacketError, Bytes());
  return rawOrAck(ctx, kResultOk, charBuffer(ctx.state, payload[1]));
}

// Download: serial acknowledges, then takes data packets up to the one with id 8; USB and UDisk
// take the next raw write as the template, without an acknowledge.
std::vector<Bytes> downChar(FwContext& ctx, const Bytes& payload) {
  bool serial = ctx.link == Link::Serial;
  if (payload.size() != 2 || !validBuffer(payload[1])) {
    if (serial) return {ctx.ack(kResultPacketError)};
    // The host sends the block anyway; it is dropped.
    ctx.expectData([](FwContext&, const Bytes&, bool, bool* done) {
      *done = true;
      return std::vector<Bytes>{};
    });
    return {};
  }
  int id = payload[1];
  auto received = std::make_shared<Bytes>();
  ctx.expectData([received, id](FwContext& c, const Bytes& chunk, bool last, bool* done) {
    size_t room = size_t(kTemplateBytes) - std::min(received->size(), size_t(kTemplateBytes));
    received->insert(received->end(), chunk.begin(), chunk.begin() + long(std::min(room, chunk.size())));
    if (!last) return std::vector<Bytes>{};
    setCharBuffer(c.state, id, *received);
    c.dirty = true;
    *done = true;
    return std::vector<Bytes>{};
  });
  if (serial) return {ctx.ack(kResultOk)};
  return {};
}

std::vector<Bytes> delChar(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 5) return {ctx.ack(kResultPacketError)};
  int first = word16(payload, 1), count = word16(payload, 3);
  if (count == 0) return {ctx.ack(kResultDeleteFailed)};
  if (first >= kLibraryPages || first + count > kLibraryPages) return {ctx.ack(kResultPageRange)};
  for (int page = first; page < first + count; ++page) ctx.state.library.erase(page);
  ctx.dirty = true;
  return {ctx.ack(kResultOk)};
}

std::vector<Bytes> empty(FwContext& ctx, const Bytes& payload) {
  if (payload.size() != 1) return {ctx.ack(kResultPacketError)};
  ctx.state.library.clear();
  ctx.dirty = true;
  return {ctx.ack(kResultOk)};
}

std::vector<Bytes> templateNum(FwContext& ctx, const Bytes& payload) {
  Bytes data;
  put16(&data, int(ctx.state.library.size()));
  if (payload.size() != 1) return {ctx.ack(kResultPacketError, Bytes{0, 0})};
  return {ctx.ack(kResultOk, data)};
}

// Index table page n (0..3): 32 bytes, bit b of byte i set when page 256 n + 8 i + b is stored.
std::vector<Bytes> readIndexTable(FwContext& ctx, const Bytes& payload) {
  Bytes table(32, 0);
  if (payload.size() != 2) return {ctx.ack(kResultPacketError, table)};
  int index = payload[1];
  if (index * 256 >= kLibraryPages) return {ctx.ack(kResultPageRange, table)};
  for (const auto& entry : ctx.state.library) {
    int rel = entry.first - index * 256;
    if (rel >= 0 && rel < 256) table[size_t(rel / 8)] |= uint8_t(1u << (rel % 8));
  }
  return {ctx.ack(kResultOk, table)};
}

MODSIM_COMMAND(kOpMatch, match);
MODSIM_COMMAND(kOpSearch, search);
MODSIM_COMMAND(kOpHighSpeedSearch, search);
MODSIM_COMMAND(kOpRegModule, regModule);
MODSIM_COMMAND(kOpStoreChar, storeChar);
MODSIM_COMMAND(kOpLoadChar, loadChar);
MODSIM_COMMAND(kOpUpChar, upChar);
MODSIM_COMMAND(kOpDownChar, downChar);
MODSIM_COMMAND(kOpDelChar, delChar);
MODSIM_COMMAND(kOpEmpty, empty);
MODSIM_COMMAND(kOpTemplateNum, templateNum);
MODSIM_COMMAND(kOpReadIndexTable, readIndexTable);

}  // namespace
}  // namespace modsim
