#include "platform/shelllink.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/inifile.h"
#include "platform/paths.h"

namespace platform {

namespace {

// Link flags of the header.
constexpr uint32_t kHasIdList = 0x1;
constexpr uint32_t kHasLinkInfo = 0x2;
constexpr uint32_t kHasName = 0x4;
constexpr uint32_t kHasRelativePath = 0x8;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;
constexpr uint32_t kForceNoLinkInfo = 0x100;

constexpr uint32_t kHeaderSize = 0x4C;
// {00021401-0000-0000-C000-000000000046} in its stored byte order.
const uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

class Reader {
 public:
  explicit Reader(const std::string& data) : d_(data) {}
  bool has(size_t at, size_t n) const { return at <= d_.size() && n <= d_.size() - at; }
  uint16_t u16(size_t at) const { return static_cast<uint16_t>(byte(at) | (byte(at + 1) << 8)); }
  uint32_t u32(size_t at) const {
    return static_cast<uint32_t>(byte(at)) | (static_cast<uint32_t>(byte(at + 1)) << 8) |
           (static_cast<uint32_t>(byte(at + 2)) << 16) | (static_cast<uint32_t>(byte(at + 3)) << 24);
  }
  // NUL-terminated byte text starting at at, inside [at, end).
  bool cString(size_t at, size_t end, std::string* out) const {
    if (end > d_.size()) return false;
    for (size_t i = at; i < end; ++i) {
      if (d_[i] == '\0') {
        *out = d_.substr(at, i - at);
        return true;
      }
    }
    return false;
  }
  bool wString(size_t at, size_t end, std::u16string* out) const {
    if (end > d_.size()) return false;
    out->clear();
    for (size_t i = at; i + 1 < end; i += 2) {
      char16_t c = static_cast<char16_t>(u16(i));
      if (c == 0) return true;
      out->push_back(c);
    }
    return false;
  }
  const std::string& data() const { return d_; }

 private:
  unsigned byte(size_t at) const { return static_cast<unsigned char>(d_[at]); }
  const std::string& d_;
};

void put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string* out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void putWide(std::string* out, const std::u16string& s) {
  for (char16_t c : s) put16(out, c);
}

std::string ansiToUtf8(const std::string& bytes) { return utf16ToUtf8(toWide(bytes)); }

bool readLinkInfo(const Reader& r, size_t at, std::string* path, size_t* size, std::string* error) {
  if (!r.has(at, 0x1C)) {
    setError(error, "truncated link location block");
    return false;
  }
  uint32_t total = r.u32(at);
  uint32_t headerSize = r.u32(at + 4);
  if (total < 0x1C || headerSize < 0x1C || headerSize > total || !r.has(at, total)) {
    setError(error, "bad link location block");
    return false;
  }
  size_t end = at + total;
  uint32_t flags = r.u32(at + 8);
  path->clear();
  if (flags & 0x1) {
    std::string base, suffix;
    bool unicode = headerSize >= 0x24;
    if (unicode) {
      std::u16string wbase, wsuffix;
      uint32_t baseOff = r.u32(at + 0x1C), suffixOff = r.u32(at + 0x20);
      if (baseOff == 0 || !r.wString(at + baseOff, end, &wbase))
        unicode = false;
      else if (suffixOff != 0 && !r.wString(at + suffixOff, end, &wsuffix))
        unicode = false;
      else
        *path = utf16ToUtf8(wbase + wsuffix);
    }
    if (!unicode) {
      uint32_t baseOff = r.u32(at + 0x10), suffixOff = r.u32(at + 0x18);
      if (!r.cString(at + baseOff, end, &base) || (suffixOff != 0 && !r.cString(at + suffixOff, end, &suffix))) {
        setError(error, "bad local path in the link location block");
        return false;
      }
      *path = ansiToUtf8(base + suffix);
    }
  }
  *size = total;
  return true;
}

bool allowed83(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool isValid83(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  size_t dot = name.find('.');
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : base + ext)
    if (!allowed83(static_cast<unsigned char>(c))) return false;
  return true;
}

// The "BASE6" and "EXT" parts of a made short name.
void shortParts(const std::string& name, std::string* base, std::string* ext) {
  std::string n = name;
  while (!n.empty() && n[0] == '.') n.erase(0, 1);
  size_t dot = n.rfind('.');
  std::string b = dot == std::string::npos ? n : n.substr(0, dot);
  std::string e = dot == std::string::npos ? std::string() : n.substr(dot + 1);
  auto clean = [](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == ' ' || c == '.') continue;
      if (c >= 0x80) {
        // One '_' for each UTF-8 character.
        while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) ++i;
        out.push_back('_');
      } else if (allowed83(c)) {
        out.push_back(static_cast<char>(std::toupper(c)));
      } else {
        out.push_back('_');
      }
    }
    return out;
  };
  *base = clean(b).substr(0, 6);
  *ext = clean(e).substr(0, 3);
  if (base->empty()) *base = "_";
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(d);
  return out;
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Short name of name among the folder's entries (all already listed).
std::string shortNameAmong(const std::vector<std::string>& all, const std::string& name) {
  if (isValid83(name)) return name;
  std::string base, ext;
  shortParts(name, &base, &ext);
  std::vector<std::string> same;
  for (const std::string& other : all) {
    if (isValid83(other)) continue;
    std::string ob, oe;
    shortParts(other, &ob, &oe);
    if (ob == base && oe == ext) same.push_back(other);
  }
  if (std::find(same.begin(), same.end(), name) == same.end()) same.push_back(name);
  std::sort(same.begin(), same.end(), [](const std::string& a, const std::string& b) {
    std::string la = lowered(a), lb = lowered(b);
    return la != lb ? la < lb : a < b;
  });
  size_t n = static_cast<size_t>(std::find(same.begin(), same.end(), name) - same.begin()) + 1;
  std::string tail = "~" + std::to_string(n);
  std::string out = base.substr(0, 8 - std::min<size_t>(tail.size(), 7)) + tail;
  if (!ext.empty()) out += "." + ext;
  return out;
}

bool existsEntry(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

bool readShellLink(const std::string& linuxFile, ShellLink* link, std::string* error) {
  std::ifstream in(linuxFile, std::ios::binary);
  if (!in) {
    setError(error, "cannot open " + linuxFile);
    return false;
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  if (!parseShellLink(data, link, &why)) {
    setError(error, linuxFile + ": " + why);
    return false;
  }
  return true;
}

bool parseShellLink(const std::string& data, ShellLink* link, std::string* error) {
  Reader r(data);
  if (!r.has(0, kHeaderSize) || r.u32(0) != kHeaderSize || std::memcmp(data.data() + 4, kLinkClsid, 16) != 0) {
    setError(error, "not a shell link");
    return false;
  }
  ShellLink out;
  uint32_t flags = r.u32(20);
  out.iconIndex = static_cast<int32_t>(r.u32(56));
  out.showCommand = static_cast<int>(r.u32(60));
  size_t at = kHeaderSize;
  if (flags & kHasIdList) {
    if (!r.has(at, 2) || !r.has(at + 2, r.u16(at))) {
      setError(error, "truncated target ID list");
      return false;
    }
    at += 2 + r.u16(at);
  }
  if ((flags & kHasLinkInfo) && !(flags & kForceNoLinkInfo)) {
    size_t size = 0;
    std::string why;
    if (!readLinkInfo(r, at, &out.path, &size, &why)) {
      setError(error, why);
      return false;
    }
    at += size;
  }
  const bool unicode = flags & kIsUnicode;
  std::string* strings[] = {&out.description, nullptr, &out.workingDir, &out.arguments, &out.iconLocation};
  const uint32_t stringFlags[] = {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation};
  for (int i = 0; i < 5; ++i) {
    if (!(flags & stringFlags[i])) continue;
    if (!r.has(at, 2)) {
      setError(error, "truncated string data");
      return false;
    }
    size_t count = r.u16(at);
    size_t bytes = count * (unicode ? 2 : 1);
    at += 2;
    if (!r.has(at, bytes)) {
      setError(error, "truncated string data");
      return false;
    }
    std::string text;
    if (unicode) {
      std::u16string w;
      for (size_t k = 0; k < count; ++k) w.push_back(static_cast<char16_t>(r.u16(at + 2 * k)));
      text = utf16ToUtf8(w);
    } else {
      text = ansiToUtf8(data.substr(at, bytes));
    }
    at += bytes;
    if (strings[i]) *strings[i] = text;
  }
  if (link) *link = out;
  return true;
}

bool writeShellLink(const std::string& linuxFile, const ShellLink& link, std::string* error) {
  uint32_t flags = kHasLinkInfo | kIsUnicode;
  if (!link.description.empty()) flags |= kHasName;
  if (!link.workingDir.empty()) flags |= kHasWorkingDir;
  if (!link.arguments.empty()) flags |= kHasArguments;
  if (!link.iconLocation.empty()) flags |= kHasIconLocation;

  std::string out;
  put32(&out, kHeaderSize);
  out.append(reinterpret_cast<const char*>(kLinkClsid), 16);
  put32(&out, flags);
  put32(&out, 0x20);     // archive
  out.append(24, '\0');  // the three times
  put32(&out, 0);        // target size
  put32(&out, static_cast<uint32_t>(link.iconIndex));
  put32(&out, static_cast<uint32_t>(link.showCommand));
  out.append(12, '\0');  // hot key, reserved

  // Location block: header of 0x24 bytes, volume id, ANSI base path and suffix, Unicode ones.
  std::u16string wide = utf8ToUtf16(link.path);
  std::string ansi = toMultiByte(wide);
  std::string volume;
  put32(&volume, 17);
  put32(&volume, 3);  // fixed drive
  put32(&volume, 0);
  put32(&volume, 16);
  volume.push_back('\0');
  uint32_t volumeOff = 0x24;
  uint32_t baseOff = volumeOff + static_cast<uint32_t>(volume.size());
  uint32_t suffixOff = baseOff + static_cast<uint32_t>(ansi.size()) + 1;
  uint32_t wbaseOff = suffixOff + 1;
  uint32_t wsuffixOff = wbaseOff + static_cast<uint32_t>(wide.size() + 1) * 2;
  uint32_t total = wsuffixOff + 2;
  std::string info;
  put32(&info, total);
  put32(&info, 0x24);
  put32(&info, 1);
  put32(&info, volumeOff);
  put32(&info, baseOff);
  put32(&info, 0);
  put32(&info, suffixOff);
  put32(&info, wbaseOff);
  put32(&info, wsuffixOff);
  info += volume;
  info += ansi;
  info.push_back('\0');
  info.push_back('\0');
  putWide(&info, wide);
  put16(&info, 0);
  put16(&info, 0);
  out += info;

  for (const std::string* s : {&link.description, &link.workingDir, &link.arguments, &link.iconLocation}) {
    if (s->empty()) continue;
    std::u16string w = utf8ToUtf16(*s);
    if (w.size() > 0xFFFF) {
      setError(error, "text too long for a shell link");
      return false;
    }
    put16(&out, static_cast<uint32_t>(w.size()));
    putWide(&out, w);
  }
  put32(&out, 0);  // no extra data
  if (!replaceFile(linuxFile, out)) {
    setError(error, "cannot write " + linuxFile);
    return false;
  }
  return true;
}

std::string shortName(const std::string& dir, const std::string& name) {
  if (isValid83(name)) return name;
  return shortNameAmong(entries(dir), name);
}

std::string entryByShortName(const std::string& dir, const std::string& shortText) {
  if (shortText.find('~') == std::string::npos) return std::string();
  std::vector<std::string> all = entries(dir);
  for (const std::string& e : all)
    if (!isValid83(e) && equalsNoCase(shortNameAmong(all, e), shortText)) return e;
  return std::string();
}

std::string shortPathName(const std::string& windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != ':' || !std::isalpha(static_cast<unsigned char>(windowsPath[0])))
    return std::string();
  std::string root = linuxPath(windowsPath.substr(0, 2) + "\\");
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string lin = root;
  std::string out = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(windowsPath[0])))) + ":";
  std::string comp;
  bool any = false;
  auto step = [&]() -> bool {
    if (comp.empty() || comp == ".") {
      comp.clear();
      return true;
    }
    std::vector<std::string> all = entries(lin);
    std::string found;
    for (const std::string& e : all)
      if (e == comp) found = e;
    if (found.empty())
      for (const std::string& e : all)
        if (equalsNoCase(e, comp)) {
          found = e;
          break;
        }
    if (found.empty()) found = entryByShortName(lin, comp);
    if (found.empty()) return false;
    out += "\\" + shortNameAmong(all, found);
    lin += "/" + found;
    any = true;
    comp.clear();
    return true;
  };
  for (size_t i = 2; i < windowsPath.size(); ++i) {
    char c = windowsPath[i];
    if (c == '\\' || c == '/') {
      if (!step()) return std::string();
    } else {
      comp.push_back(c);
    }
  }
  if (!step()) return std::string();
  if (!existsEntry(lin)) return std::string();
  return any ? out : out + "\\";
}

}  // namespace platform
