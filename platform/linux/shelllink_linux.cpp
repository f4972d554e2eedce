#include "platform/shelllink.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"
#include "platform/environment.h"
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
constexpr uint32_t kHasExpString = 0x200;
constexpr uint32_t kHasExpIcon = 0x4000;

// Location block flags.
constexpr uint32_t kLocalPath = 0x1;
constexpr uint32_t kNetworkPath = 0x2;
// Network location flags.
constexpr uint32_t kValidDevice = 0x1;

// Extra data blocks: the environment-variable target and its icon twin, both 0x314 bytes: an
// ANSI text of 260 bytes, then a Unicode text of 260 characters.
constexpr uint32_t kEnvironmentBlock = 0xA0000001;
constexpr uint32_t kIconEnvironmentBlock = 0xA0000007;
constexpr uint32_t kEnvironmentBlockSize = 0x314;
constexpr size_t kEnvironmentText = 260;

// Shell items of the ID list.
constexpr uint8_t kRootItem = 0x1F;
constexpr uint8_t kClassMask = 0x70;
constexpr uint8_t kVolumeClass = 0x20;
constexpr uint8_t kFileClass = 0x30;
constexpr uint8_t kUnicodeName = 0x04;
constexpr uint32_t kFileExtension = 0xBEEF0004;
// {20D04FE0-3AEA-1069-A2D8-08002B30309D}, the computer folder, in its stored byte order.
const uint8_t kComputerClsid[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                    0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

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
  unsigned byte(size_t at) const { return static_cast<unsigned char>(d_[at]); }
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
  // Text of a fixed field [at, at + n): up to its first NUL, or the whole field.
  std::string fieldText(size_t at, size_t n) const {
    std::string s = d_.substr(at, n);
    size_t nul = s.find('\0');
    return nul == std::string::npos ? s : s.substr(0, nul);
  }
  std::u16string fieldWide(size_t at, size_t chars) const {
    std::u16string s;
    for (size_t k = 0; k < chars; ++k) {
      char16_t c = static_cast<char16_t>(u16(at + 2 * k));
      if (c == 0) break;
      s.push_back(c);
    }
    return s;
  }
  bool equals(size_t at, const uint8_t* bytes, size_t n) const {
    return has(at, n) && std::memcmp(d_.data() + at, bytes, n) == 0;
  }

 private:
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

// "a" + "\" + "b" without doubling a backslash at the seam; either side may be empty.
std::string joinWindows(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (a.back() == '\\') return a + (b.front() == '\\' ? b.substr(1) : b);
  return b.front() == '\\' ? a + b : a + "\\" + b;
}

// The paths a location block names.
struct LinkInfo {
  std::string localPath;    // local base path + common path suffix
  std::string networkPath;  // share name (else device name) + common path suffix
};

// The location block's common path suffix: Unicode when the header has its offset, else ANSI.
bool readSuffix(const Reader& r, size_t at, size_t end, uint32_t headerSize, std::string* suffix) {
  suffix->clear();
  if (headerSize >= 0x24) {
    uint32_t off = r.u32(at + 0x20);
    std::u16string w;
    if (off != 0 && r.wString(at + off, end, &w)) {
      *suffix = utf16ToUtf8(w);
      return true;
    }
  }
  uint32_t off = r.u32(at + 0x18);
  if (off == 0) return true;
  std::string s;
  if (!r.cString(at + off, end, &s)) return false;
  *suffix = ansiToUtf8(s);
  return true;
}

// The network location inside the block at at (ending at end): share name, else device name.
std::string networkName(const Reader& r, size_t at, size_t end) {
  uint32_t off = r.u32(at + 0x14);
  size_t cnrl = at + off;
  if (off < 0x1C || !r.has(cnrl, 0x14) || cnrl + 0x14 > end) return std::string();
  uint32_t size = r.u32(cnrl);
  if (size < 0x14 || size > end - cnrl) return std::string();
  size_t cnrlEnd = cnrl + size;
  uint32_t flags = r.u32(cnrl + 4);
  uint32_t netOff = r.u32(cnrl + 8), deviceOff = r.u32(cnrl + 12);
  const bool unicode = netOff > 0x14 && size >= 0x1C;
  auto text = [&](uint32_t ansiOff, size_t unicodeField) {
    if (unicode) {
      uint32_t woff = r.u32(cnrl + unicodeField);
      std::u16string w;
      if (woff != 0 && r.wString(cnrl + woff, cnrlEnd, &w)) return utf16ToUtf8(w);
    }
    std::string s;
    if (ansiOff != 0 && r.cString(cnrl + ansiOff, cnrlEnd, &s)) return ansiToUtf8(s);
    return std::string();
  };
  std::string share = text(netOff, 0x14);
  if (!share.empty()) return share;
  if (flags & kValidDevice) return text(deviceOff, 0x18);
  return std::string();
}

bool readLinkInfo(const Reader& r, size_t at, LinkInfo* info, size_t* size, std::string* error) {
  if (!r.has(at, 0x1C)) {
    setError(error, "truncated link location block");
    return false;
  }
  uint32_t total = r.u32(at);
  uint32_t headerSize = r.u32(at + 4);
  if (total < 0x1C || headerSize < 0x1C || headerSize > total || !r.has(at, total) ||
      (headerSize >= 0x24 && total < 0x24)) {
    setError(error, "bad link location block");
    return false;
  }
  size_t end = at + total;
  uint32_t flags = r.u32(at + 8);
  *info = LinkInfo();
  std::string suffix;
  if ((flags & (kLocalPath | kNetworkPath)) && !readSuffix(r, at, end, headerSize, &suffix)) {
    setError(error, "bad path suffix in the link location block");
    return false;
  }
  if (flags & kLocalPath) {
    bool unicode = headerSize >= 0x24;
    if (unicode) {
      std::u16string wbase;
      uint32_t baseOff = r.u32(at + 0x1C);
      if (baseOff == 0 || !r.wString(at + baseOff, end, &wbase))
        unicode = false;
      else
        info->localPath = utf16ToUtf8(wbase) + suffix;
    }
    if (!unicode) {
      std::string base;
      if (!r.cString(at + r.u32(at + 0x10), end, &base)) {
        setError(error, "bad local path in the link location block");
        return false;
      }
      info->localPath = ansiToUtf8(base) + suffix;
    }
  }
  if (flags & kNetworkPath) {
    std::string name = networkName(r, at, end);
    if (!name.empty()) info->networkPath = joinWindows(name, suffix);
  }
  *size = total;
  return true;
}

// The file-system path the ID list [at, end) spells: a drive item, then folder and file items
// (long names from their extension blocks). "" when it names anything else.
std::string idListPath(const Reader& r, size_t at, size_t end) {
  std::string path;
  bool first = true;
  while (at + 2 <= end) {
    size_t size = r.u16(at);
    if (size == 0) break;
    if (size < 3 || size > end - at) return std::string();
    size_t item = at, itemEnd = at + size;
    uint8_t type = static_cast<uint8_t>(r.byte(item + 2));
    if (first && type == kRootItem) {
      // The computer folder only; the desktop's other roots hold no file-system path.
      if (size < 20 || !r.equals(item + 4, kComputerClsid, 16)) return std::string();
    } else if ((type & kClassMask) == kVolumeClass && path.empty()) {
      std::string drive = r.fieldText(item + 3, std::min<size_t>(size - 3, 24));
      if (drive.size() < 2 || !std::isalpha(static_cast<unsigned char>(drive[0])) || drive[1] != ':')
        return std::string();
      path = drive.substr(0, 2) + "\\";
    } else if ((type & kClassMask) == kFileClass && !path.empty()) {
      if (size < 16) return std::string();
      size_t nameAt = item + 14;
      std::string name;
      size_t afterName = 0;
      if (type & kUnicodeName) {
        std::u16string w;
        if (!r.wString(nameAt, itemEnd, &w)) return std::string();
        name = utf16ToUtf8(w);
        afterName = nameAt + 2 * (w.size() + 1);
      } else {
        std::string a;
        if (!r.cString(nameAt, itemEnd, &a)) return std::string();
        name = ansiToUtf8(a);
        afterName = nameAt + a.size() + 1;
      }
      // The extension block: its offset is the item's last two bytes, else it follows the name.
      size_t ext = item + r.u16(itemEnd - 2);
      if (ext < afterName || ext + 8 > itemEnd || r.u32(ext + 4) != kFileExtension) {
        ext = afterName + (afterName - item) % 2;
        if (ext + 8 > itemEnd || r.u32(ext + 4) != kFileExtension) ext = 0;
      }
      if (ext != 0) {
        size_t extEnd = std::min(itemEnd, ext + r.u16(ext));
        uint16_t version = r.u16(ext + 2);
        size_t longAt = version >= 9 ? 46 : version == 8 ? 42 : version == 7 ? 38 : version >= 3 ? 20 : 0;
        std::u16string w;
        if (longAt != 0 && r.wString(ext + longAt, extEnd, &w) && !w.empty()) name = utf16ToUtf8(w);
      }
      if (name.empty() || name.find('\\') != std::string::npos || name == "." || name == "..") return std::string();
      path = joinWindows(path, name);
    } else {
      return std::string();
    }
    first = false;
    at = itemEnd;
  }
  return path;
}

// folder + relative, with "." and ".." taken (never above the drive).
std::string resolveRelative(const std::string& folder, const std::string& relative) {
  if (folder.size() < 2 || folder[1] != ':' || relative.empty()) return std::string();
  if (relative.size() >= 2 && relative[1] == ':') return relative;  // already absolute
  std::vector<std::string> parts;
  auto split = [&](const std::string& s, size_t from) {
    std::string comp;
    auto flush = [&] {
      if (comp == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!comp.empty() && comp != ".") {
        parts.push_back(comp);
      }
      comp.clear();
    };
    for (size_t i = from; i < s.size(); ++i) {
      if (s[i] == '\\' || s[i] == '/')
        flush();
      else
        comp.push_back(s[i]);
    }
    flush();
  };
  split(folder, 2);
  split(relative, 0);
  std::string out = folder.substr(0, 2);
  for (const std::string& p : parts) out += "\\" + p;
  return parts.empty() ? out + "\\" : out;
}

// The target of an environment block at at: its Unicode text, else its ANSI text.
std::string environmentTarget(const Reader& r, size_t at) {
  std::u16string w = r.fieldWide(at + 8 + kEnvironmentText, kEnvironmentText);
  if (!w.empty()) return utf16ToUtf8(w);
  return ansiToUtf8(r.fieldText(at + 8, kEnvironmentText));
}

bool parseLink(const std::string& data, ShellLink* link, std::string* error, const std::string& linkFolder) {
  Reader r(data);
  if (!r.has(0, kHeaderSize) || r.u32(0) != kHeaderSize || !r.equals(4, kLinkClsid, 16)) {
    setError(error, "not a shell link");
    return false;
  }
  ShellLink out;
  uint32_t flags = r.u32(20);
  out.iconIndex = static_cast<int32_t>(r.u32(56));
  out.showCommand = static_cast<int>(r.u32(60));
  size_t at = kHeaderSize;
  std::string idPath;
  if (flags & kHasIdList) {
    if (!r.has(at, 2) || !r.has(at + 2, r.u16(at))) {
      setError(error, "truncated target ID list");
      return false;
    }
    idPath = idListPath(r, at + 2, at + 2 + r.u16(at));
    at += 2 + r.u16(at);
  }
  LinkInfo info;
  if ((flags & kHasLinkInfo) && !(flags & kForceNoLinkInfo)) {
    size_t size = 0;
    std::string why;
    if (!readLinkInfo(r, at, &info, &size, &why)) {
      setError(error, why);
      return false;
    }
    at += size;
  } else if (flags & kHasLinkInfo) {
    // Present but to be ignored: skipped by its size.
    if (!r.has(at, 4) || r.u32(at) < 4 || !r.has(at, r.u32(at))) {
      setError(error, "bad link location block");
      return false;
    }
    at += r.u32(at);
  }
  const bool unicode = flags & kIsUnicode;
  std::string* strings[] = {&out.description, &out.relativePath, &out.workingDir, &out.arguments, &out.iconLocation};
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
    if (unicode) {
      std::u16string w;
      for (size_t k = 0; k < count; ++k) w.push_back(static_cast<char16_t>(r.u16(at + 2 * k)));
      *strings[i] = utf16ToUtf8(w);
    } else {
      *strings[i] = ansiToUtf8(data.substr(at, bytes));
    }
    at += bytes;
  }
  // Extra data: blocks of a size and a signature up to a block of size below 4. A block that runs
  // past the end ends the reading; what was read stands.
  std::string environment, iconEnvironment;
  bool haveEnvironment = false, haveIconEnvironment = false;
  while (r.has(at, 4)) {
    uint32_t size = r.u32(at);
    if (size < 8 || !r.has(at, size)) break;
    uint32_t signature = r.u32(at + 4);
    if (size >= kEnvironmentBlockSize && signature == kEnvironmentBlock && !haveEnvironment) {
      environment = environmentTarget(r, at);
      haveEnvironment = true;
    } else if (size >= kEnvironmentBlockSize && signature == kIconEnvironmentBlock && !haveIconEnvironment) {
      iconEnvironment = environmentTarget(r, at);
      haveIconEnvironment = true;
    }
    at += size;
  }
  if (!info.localPath.empty())
    out.path = info.localPath;
  else if ((flags & kHasExpString) && !environment.empty())
    out.path = expandEnvironmentStrings(environment);
  else if (!idPath.empty())
    out.path = idPath;
  else if (!info.networkPath.empty())
    out.path = info.networkPath;
  else if (!out.relativePath.empty())
    out.path = resolveRelative(linkFolder, out.relativePath);
  if ((flags & kHasExpIcon) && !iconEnvironment.empty()) out.iconLocation = expandEnvironmentStrings(iconEnvironment);
  if (link) *link = out;
  return true;
}

bool allowed83(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A folder's entries with their short names, made once: the entries that give the same base
// and extension are numbered together, in name order ignoring case.
struct FolderListing {
  bool exists = false;
  std::unordered_map<std::string, std::string> shortOf;  // entry -> its short name
  std::unordered_map<std::string, std::string> byShort;  // lowered made short name -> entry
  std::unordered_map<std::string, std::string> byLower;  // lowered entry -> the first such entry listed

  // The entry comp names: itself, else one equal ignoring case, else the one of that short name.
  std::string find(const std::string& comp) const {
    if (shortOf.count(comp)) return comp;
    auto it = byLower.find(lowered(comp));
    if (it != byLower.end()) return it->second;
    if (comp.find('~') == std::string::npos) return std::string();
    it = byShort.find(lowered(comp));
    return it == byShort.end() ? std::string() : it->second;
  }
};

// extra, when given, is numbered as if it were an entry too.
FolderListing listFolder(const std::string& dir, const std::string& extra = std::string()) {
  FolderListing f;
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    f.exists = true;
    while (struct dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  if (!extra.empty() && std::find(names.begin(), names.end(), extra) == names.end()) names.push_back(extra);
  std::map<std::string, std::vector<std::string>> groups;  // "BASE6.EXT" -> its entries
  for (const std::string& n : names) {
    f.byLower.emplace(lowered(n), n);
    if (isValid83(n)) {
      f.shortOf[n] = n;
      continue;
    }
    std::string base, ext;
    shortParts(n, &base, &ext);
    groups[base + "." + ext].push_back(n);
  }
  for (auto& [key, same] : groups) {
    std::sort(same.begin(), same.end(), [](const std::string& a, const std::string& b) {
      std::string la = lowered(a), lb = lowered(b);
      return la != lb ? la < lb : a < b;
    });
    size_t dot = key.rfind('.');
    const std::string base = key.substr(0, dot), ext = key.substr(dot + 1);
    for (size_t i = 0; i < same.size(); ++i) {
      std::string tail = "~" + std::to_string(i + 1);
      std::string made = base.substr(0, 8 - std::min<size_t>(tail.size(), 7)) + tail;
      if (!ext.empty()) made += "." + ext;
      f.shortOf[same[i]] = made;
      f.byShort.emplace(lowered(made), same[i]);
    }
  }
  return f;
}

bool existsEntry(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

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

bool readShellLink(const std::string& linuxFile, ShellLink* link, std::string* error) {
  try {
    std::string data;
    if (!readBoundedFile(linuxFile, kMaxShellLinkBytes, &data, error)) return false;
    std::string folder = windowsPath(linuxFile);
    size_t slash = folder.rfind('\\');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    std::string why;
    if (!parseLink(data, link, &why, folder)) {
      setError(error, linuxFile + ": " + why);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    setError(error, linuxFile + ": " + e.what());
  } catch (...) {
    setError(error, linuxFile + ": cannot be read");
  }
  return false;
}

bool parseShellLink(const std::string& data, ShellLink* link, std::string* error, const std::string& linkFolder) {
  try {
    return parseLink(data, link, error, linkFolder);
  } catch (const std::exception& e) {
    setError(error, e.what());
  } catch (...) {
    setError(error, "cannot be read");
  }
  return false;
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
  return listFolder(dir, name).shortOf[name];
}

std::string entryByShortName(const std::string& dir, const std::string& shortText) {
  if (shortText.find('~') == std::string::npos) return std::string();
  FolderListing f = listFolder(dir);
  auto it = f.byShort.find(lowered(shortText));
  return it == f.byShort.end() ? std::string() : it->second;
}

struct ShortNameCache::Folders {
  std::unordered_map<std::string, FolderListing> listings;  // Linux folder -> its listing
  const FolderListing& of(const std::string& dir) {
    auto it = listings.find(dir);
    if (it == listings.end()) it = listings.emplace(dir, listFolder(dir)).first;
    return it->second;
  }
};

ShortNameCache::ShortNameCache() : folders_(new Folders) {}
ShortNameCache::~ShortNameCache() = default;

std::string ShortNameCache::shortPathName(const std::string& windowsPath) {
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
    const FolderListing& f = folders_->of(lin);
    std::string found = f.find(comp);
    if (found.empty()) return false;
    // An entry whose own name is short keeps the case it was asked by, as the shell hands it out.
    out += "\\" + (isValid83(found) && equalsNoCase(found, comp) ? comp : f.shortOf.at(found));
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

std::string shortPathName(const std::string& windowsPath) { return ShortNameCache().shortPathName(windowsPath); }

}  // namespace platform
