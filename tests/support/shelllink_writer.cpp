#include "tests/support/shelllink_writer.h"

#include <cctype>
#include <cstdint>

namespace testsupport {

namespace {

void u8(std::string* s, unsigned v) { s->push_back(static_cast<char>(v & 0xFF)); }
void u16(std::string* s, unsigned v) {
  u8(s, v);
  u8(s, v >> 8);
}
void u32(std::string* s, uint32_t v) {
  u16(s, v & 0xFFFF);
  u16(s, v >> 16);
}

// UTF-8 to UTF-16 little-endian, without the terminator.
std::string wide(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0) {
      cp = c & 0x07, n = 4;
    } else if (c >= 0xE0) {
      cp = c & 0x0F, n = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F, n = 2;
    }
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      u16(&out, 0xD800 + (cp >> 10));
      u16(&out, 0xDC00 + (cp & 0x3FF));
    } else {
      u16(&out, cp);
    }
  }
  return out;
}

std::string wideZ(const std::string& utf8) { return wide(utf8) + std::string(2, '\0'); }

std::string locationBlock(const LinkParts& p) {
  std::string info;
  if (!p.localBase.empty()) {
    // Header of 0x24 bytes, a volume id, the ANSI base path and suffix, then the Unicode ones.
    std::string volume;
    u32(&volume, 17);
    u32(&volume, 3);  // fixed drive
    u32(&volume, 0x1234ABCD);
    u32(&volume, 16);
    volume.push_back('\0');
    uint32_t volumeOff = 0x24, baseOff = volumeOff + static_cast<uint32_t>(volume.size());
    uint32_t suffixOff = baseOff + static_cast<uint32_t>(p.localBase.size()) + 1;
    uint32_t wbaseOff = suffixOff + static_cast<uint32_t>(p.localSuffix.size()) + 1;
    uint32_t wsuffixOff = wbaseOff + static_cast<uint32_t>(wideZ(p.localBase).size());
    uint32_t total = wsuffixOff + static_cast<uint32_t>(wideZ(p.localSuffix).size());
    u32(&info, total);
    u32(&info, 0x24);
    u32(&info, 1);
    u32(&info, volumeOff);
    u32(&info, baseOff);
    u32(&info, 0);
    u32(&info, suffixOff);
    u32(&info, wbaseOff);
    u32(&info, wsuffixOff);
    info += volume + p.localBase + std::string(1, '\0') + p.localSuffix + std::string(1, '\0');
    info += wideZ(p.localBase) + wideZ(p.localSuffix);
    return info;
  }
  // Network location: share name and device name (ANSI), provider LANMAN.
  std::string cnrl;
  uint32_t netOff = 0x14, deviceOff = netOff + static_cast<uint32_t>(p.networkShare.size()) + 1;
  uint32_t cnrlSize = deviceOff + static_cast<uint32_t>(p.networkDevice.size()) + 1;
  u32(&cnrl, cnrlSize);
  u32(&cnrl, (p.networkDevice.empty() ? 0 : 1) | 2);
  u32(&cnrl, netOff);
  u32(&cnrl, p.networkDevice.empty() ? 0 : deviceOff);
  u32(&cnrl, 0x00020000);
  cnrl += p.networkShare + std::string(1, '\0') + p.networkDevice + std::string(1, '\0');
  uint32_t cnrlOff = 0x1C, suffixOff = cnrlOff + cnrlSize;
  uint32_t total = suffixOff + static_cast<uint32_t>(p.networkSuffix.size()) + 1;
  u32(&info, total);
  u32(&info, 0x1C);
  u32(&info, 2);
  u32(&info, 0);
  u32(&info, 0);
  u32(&info, cnrlOff);
  u32(&info, suffixOff);
  info += cnrl + p.networkSuffix + std::string(1, '\0');
  return info;
}

std::string fileItem(const std::string& name, bool folder) {
  std::string item;
  u8(&item, folder ? 0x31 : 0x32);
  u8(&item, 0);
  u32(&item, folder ? 0 : 1234);
  u32(&item, 0x5A215A21);  // modification time (FAT)
  u16(&item, folder ? 0x10 : 0x20);
  item += itemShortName(name) + std::string(1, '\0');
  if ((item.size() + 2) % 2) item.push_back('\0');
  // Extension block, version 9.
  const uint32_t extAt = static_cast<uint32_t>(item.size()) + 2;
  std::string ext;
  u16(&ext, 9);
  u32(&ext, 0xBEEF0004);
  u32(&ext, 0x5A215A21);
  u32(&ext, 0x5A215A21);
  u16(&ext, 0x2E);
  u16(&ext, 0);
  ext.append(16, '\0');  // file reference, unknown
  u16(&ext, 0);          // no localised name
  u32(&ext, 0);
  u32(&ext, 0);
  ext += wideZ(name);
  u16(&ext, extAt);  // the block's own offset in the item
  std::string block;
  u16(&block, static_cast<unsigned>(ext.size() + 2));
  item += block + ext;
  std::string out;
  u16(&out, static_cast<unsigned>(item.size() + 2));
  return out + item;
}

std::string idListBytes(const std::vector<std::string>& parts) {
  std::string items;
  // The computer folder.
  u16(&items, 0x14);
  u8(&items, 0x1F);
  u8(&items, 0x50);
  items += std::string("\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D", 16);
  // The drive: "C:\" in a field of 22 bytes.
  std::string drive = parts[0] + "\\";
  drive.resize(22, '\0');
  u16(&items, 25);
  u8(&items, 0x2F);
  items += drive;
  for (size_t i = 1; i < parts.size(); ++i) items += fileItem(parts[i], i + 1 < parts.size());
  u16(&items, 0);
  std::string out;
  u16(&out, static_cast<unsigned>(items.size()));
  return out + items;
}

std::string environmentBlock(uint32_t signature, const std::string& target, bool ansiOnly = false) {
  std::string b;
  u32(&b, 0x314);
  u32(&b, signature);
  std::string ansi = target;
  ansi.resize(260, '\0');
  std::string w = ansiOnly ? std::string() : wide(target);
  w.resize(520, '\0');
  return b + ansi + w;
}

}  // namespace

std::string itemShortName(const std::string& name) {
  std::string upper;
  for (char c : name) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  size_t dot = upper.rfind('.');
  std::string base = upper.substr(0, dot), ext = dot == std::string::npos ? "" : upper.substr(dot + 1);
  if (base.size() <= 8 && ext.size() <= 3 && base.find(' ') == std::string::npos && base.find('.') == std::string::npos)
    return upper;
  std::string b;
  for (char c : base)
    if (c != ' ' && c != '.') b.push_back(c);
  return b.substr(0, 6) + "~1" + (ext.empty() ? "" : "." + ext.substr(0, 3));
}

std::string shellLinkBytes(const LinkParts& p) {
  const bool hasInfo = !p.localBase.empty() || !p.networkShare.empty() || !p.networkDevice.empty();
  uint32_t flags = 0x80;  // Unicode strings
  if (!p.idList.empty()) flags |= 0x1;
  if (hasInfo) flags |= 0x2;
  if (!p.relativePath.empty()) flags |= 0x8;
  if (!p.arguments.empty()) flags |= 0x20;
  if (!p.iconLocation.empty()) flags |= 0x40;
  if (!p.environment.empty()) flags |= 0x200;
  if (!p.iconEnvironment.empty()) flags |= 0x4000;
  if (p.forceNoLinkInfo) flags |= 0x100;
  std::string out;
  u32(&out, 0x4C);
  out += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  u32(&out, flags);
  u32(&out, 0x20);
  out.append(24, '\0');
  u32(&out, 1234);
  u32(&out, static_cast<uint32_t>(p.iconIndex));
  u32(&out, 1);
  out.append(12, '\0');
  if (!p.idList.empty()) out += idListBytes(p.idList);
  if (hasInfo) out += locationBlock(p);
  for (const std::string* s : {&p.relativePath, &p.arguments, &p.iconLocation}) {
    if (s->empty()) continue;
    std::string w = wide(*s);
    u16(&out, static_cast<unsigned>(w.size() / 2));
    out += w;
  }
  if (!p.environment.empty()) out += environmentBlock(0xA0000001, p.environment, p.environmentAnsiOnly);
  if (!p.iconEnvironment.empty()) out += environmentBlock(0xA0000007, p.iconEnvironment);
  u32(&out, 0);
  return out;
}

}  // namespace testsupport
