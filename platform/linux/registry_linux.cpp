#include "platform/registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/accounts.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/inifile.h"
#include "platform/machine.h"
#include "platform/sharedfolder.h"

// Hive file format (a small cousin of regedit's): one "[key\path]" line per key, depth first,
// followed by its values:
//   "name"="text"          string; \\ \" \n \r \t escaped
//   "name"=dword:0000000a  dword in hex
//   @="text"               the default value
// Lines starting with ";" are comments.

namespace platform {

namespace {

struct Node {
  std::string name;
  std::vector<std::pair<std::string, RegistryValue>> values;
  std::vector<std::unique_ptr<Node>> children;

  Node* child(const std::string& n) {
    for (auto& c : children)
      if (equalsNoCase(c->name, n)) return c.get();
    return nullptr;
  }
  const Node* child(const std::string& n) const {
    for (const auto& c : children)
      if (equalsNoCase(c->name, n)) return c.get();
    return nullptr;
  }
  RegistryValue* value(const std::string& n) {
    for (auto& v : values)
      if (equalsNoCase(v.first, n)) return &v.second;
    return nullptr;
  }
};

std::vector<std::string> splitKey(const std::string& key) {
  std::vector<std::string> parts;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty() && !equalsNoCase(cur, "Wow6432Node")) parts.push_back(cur);
    cur.clear();
  };
  for (char c : key) {
    if (c == '\\' || c == '/') {
      flush();
    } else {
      cur.push_back(c);
    }
  }
  flush();
  return parts;
}

const Node* findNode(const Node& root, const std::string& key) {
  const Node* n = &root;
  for (const std::string& p : splitKey(key)) {
    n = n->child(p);
    if (!n) return nullptr;
  }
  return n;
}

Node* makeNode(Node& root, const std::vector<std::string>& parts) {
  Node* n = &root;
  for (const std::string& p : parts) {
    Node* c = n->child(p);
    if (!c) {
      n->children.push_back(std::make_unique<Node>());
      c = n->children.back().get();
      c->name = p;
    }
    n = c;
  }
  return n;
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool unquote(const std::string& s, size_t& pos, std::string* out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out->clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c == '\\' && pos < s.size()) {
      char e = s[pos++];
      switch (e) {
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        default:
          out->push_back(e);
      }
    } else {
      out->push_back(c);
    }
  }
  return false;
}

void serialize(const Node& n, const std::string& path, std::ostringstream& out) {
  if (!path.empty()) {
    out << "\n[" << path << "]\n";
    for (const auto& v : n.values) {
      if (v.first.empty())
        out << "@=";
      else
        out << '"' << escape(v.first) << "\"=";
      if (v.second.type == RegistryType::Dword) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08x", v.second.dword);
        out << "dword:" << buf << "\n";
      } else {
        out << '"' << escape(v.second.text) << "\"\n";
      }
    }
  }
  for (const auto& c : n.children) serialize(*c, path.empty() ? c->name : path + "\\" + c->name, out);
}

// A hive read into memory. load() of a missing file gives an empty hive.
// A user's hive (users/<uid>/HKCU/<account>.reg) is that account's alone, in its own folder; the
// machine's hive is readable by every account and written by the administrator.
bool isUserHive(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash < 5) return false;
  return file.compare(slash - 5, 5, "/HKCU") == 0;
}

mode_t hiveMode(const std::string& file) { return isUserHive(file) ? kModePrivateFile : kModePublicFile; }

// The Linux user of a user's hive: the uid of its folder users/<uid>/HKCU.
uid_t ownerOfUserHive(const std::string& file) {
  const std::string folder = file.substr(0, file.rfind('/') - 5);
  return static_cast<uid_t>(std::strtoul(folder.substr(folder.rfind('/') + 1).c_str(), nullptr, 10));
}

constexpr size_t kMaxHiveBytes = 64u << 20;

struct Hive {
  Node root;

  bool load(const std::string& file) {
    std::string content;
    errno = 0;
    // Never a link, a FIFO or another account's file.
    if (!readSharedEntry(file, isUserHive(file) ? EntryOwner::Account : EntryOwner::Anyone, kMaxHiveBytes, &content))
      return errno == ENOENT;
    std::istringstream in(content);
    std::string line;
    Node* current = nullptr;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        size_t end = line.rfind(']');
        if (end == std::string::npos || end == 0) {
          current = nullptr;
          continue;
        }
        auto parts = splitKey(line.substr(1, end - 1));
        current = parts.empty() ? nullptr : makeNode(root, parts);
        continue;
      }
      if (!current) continue;
      std::string name;
      size_t pos = 0;
      if (line[0] == '@') {
        pos = 1;
      } else if (!unquote(line, pos, &name)) {
        continue;
      }
      if (pos >= line.size() || line[pos] != '=') continue;
      ++pos;
      RegistryValue v;
      if (line.compare(pos, 6, "dword:") == 0) {
        std::string digits = line.substr(pos + 6);
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
          continue;
        v.type = RegistryType::Dword;
        v.dword = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
      } else {
        v.type = RegistryType::String;
        if (!unquote(line, pos, &v.text)) continue;
      }
      if (RegistryValue* old = current->value(name))
        *old = v;
      else
        current->values.emplace_back(name, v);
    }
    return true;
  }

  bool save(const std::string& file) const {
    std::ostringstream out;
    out << "; Tessaly machine registry hive\n";
    serialize(root, std::string(), out);
    return replaceFile(file, out.str(), hiveMode(file),
                       isUserHive(file) ? ownerOfUserHive(file) : static_cast<uid_t>(-1));
  }
};

// Locked read-modify-write of a hive file. A user's hive folder is made for its account.
template <typename F>
bool modify(const std::string& file, F&& change) {
  size_t slash = file.rfind('/');
  if (slash != std::string::npos) {
    std::string folder = file.substr(0, slash);
    if (isUserHive(file)) {
      if (!makeAccountFolder(ownerOfUserHive(file), "HKCU")) return false;
    } else {
      makeFolders(folder);
    }
  }
  return withFileLock(file, [&] {
    Hive h;
    if (!h.load(file)) return false;
    if (!change(h.root)) return false;
    return h.save(file);
  });
}

std::string accountFileName(const std::string& account) {
  std::string n = toLowerAscii(account);
  for (char& c : n)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  if (n.empty() || n == "." || n == "..") n = "default";
  return n;
}

}  // namespace

RegistryHive RegistryHive::localMachine() { return RegistryHive(machinePath("registry/HKLM.reg")); }

RegistryHive RegistryHive::currentUser() { return user(currentUserName()); }

RegistryHive RegistryHive::user(const std::string& account) {
  // In the folder of the Linux user recorded for the account; an account without one is the
  // system's (root acting for it), or this process's own when it is its current account.
  unsigned uid = 0;
  if (!linuxUidOfAccount(account, &uid)) uid = actsAsSystem() ? 0 : accountUid();
  return RegistryHive(accountFolderOf(uid) + "/HKCU/" + accountFileName(account) + ".reg");
}

bool RegistryHive::parseRootedPath(const std::string& rooted, RegistryHive* hive, std::string* keyPath) {
  size_t sep = rooted.find_first_of("\\/");
  std::string root = rooted.substr(0, sep);
  std::string rest = sep == std::string::npos ? std::string() : rooted.substr(sep + 1);
  if (equalsNoCase(root, "HKEY_LOCAL_MACHINE") || equalsNoCase(root, "HKLM")) {
    if (hive) *hive = localMachine();
  } else if (equalsNoCase(root, "HKEY_CURRENT_USER") || equalsNoCase(root, "HKCU")) {
    if (hive) *hive = currentUser();
  } else {
    return false;
  }
  if (keyPath) *keyPath = rest;
  return true;
}

bool RegistryHive::keyExists(const std::string& key) const {
  Hive h;
  if (!h.load(file_)) return false;
  return findNode(h.root, key) != nullptr;
}

bool RegistryHive::read(const std::string& key, const std::string& name, RegistryValue* value) const {
  Hive h;
  if (!h.load(file_)) return false;
  const Node* n = findNode(h.root, key);
  if (!n) return false;
  for (const auto& v : n->values) {
    if (equalsNoCase(v.first, name)) {
      if (value) *value = v.second;
      return true;
    }
  }
  return false;
}

bool RegistryHive::readString(const std::string& key, const std::string& name, std::string* utf8) const {
  RegistryValue v;
  if (!read(key, name, &v) || v.type != RegistryType::String) return false;
  if (utf8) *utf8 = v.text;
  return true;
}

bool RegistryHive::readString(const std::string& key, const std::string& name, std::u16string* text) const {
  std::string s;
  if (!readString(key, name, &s)) return false;
  if (text) *text = utf8ToUtf16(s);
  return true;
}

bool RegistryHive::readDword(const std::string& key, const std::string& name, uint32_t* value) const {
  RegistryValue v;
  if (!read(key, name, &v) || v.type != RegistryType::Dword) return false;
  if (value) *value = v.dword;
  return true;
}

std::vector<std::string> RegistryHive::subKeys(const std::string& key) const {
  std::vector<std::string> names;
  Hive h;
  if (!h.load(file_)) return names;
  if (const Node* n = findNode(h.root, key))
    for (const auto& c : n->children) names.push_back(c->name);
  return names;
}

std::vector<std::string> RegistryHive::valueNames(const std::string& key) const {
  std::vector<std::string> names;
  Hive h;
  if (!h.load(file_)) return names;
  if (const Node* n = findNode(h.root, key))
    for (const auto& v : n->values) names.push_back(v.first);
  return names;
}

bool RegistryHive::createKey(const std::string& key) {
  auto parts = splitKey(key);
  if (parts.empty()) return false;
  return modify(file_, [&](Node& root) {
    makeNode(root, parts);
    return true;
  });
}

static bool writeValue(const std::string& file, const std::string& key, const std::string& name,
                       const RegistryValue& value) {
  auto parts = splitKey(key);
  if (parts.empty()) return false;
  return modify(file, [&](Node& root) {
    Node* n = makeNode(root, parts);
    if (RegistryValue* old = n->value(name))
      *old = value;
    else
      n->values.emplace_back(name, value);
    return true;
  });
}

bool RegistryHive::writeString(const std::string& key, const std::string& name, const std::string& utf8) {
  RegistryValue v;
  v.type = RegistryType::String;
  v.text = utf8;
  return writeValue(file_, key, name, v);
}

bool RegistryHive::writeString(const std::string& key, const std::string& name, const std::u16string& text) {
  return writeString(key, name, utf16ToUtf8(text));
}

bool RegistryHive::writeDword(const std::string& key, const std::string& name, uint32_t value) {
  RegistryValue v;
  v.type = RegistryType::Dword;
  v.dword = value;
  return writeValue(file_, key, name, v);
}

bool RegistryHive::deleteValue(const std::string& key, const std::string& name) {
  if (!read(key, name, nullptr)) return true;
  return modify(file_, [&](Node& root) {
    Node* n = const_cast<Node*>(findNode(root, key));
    if (!n) return true;
    for (auto it = n->values.begin(); it != n->values.end(); ++it) {
      if (equalsNoCase(it->first, name)) {
        n->values.erase(it);
        break;
      }
    }
    return true;
  });
}

bool RegistryHive::deleteKey(const std::string& key) {
  auto parts = splitKey(key);
  if (parts.empty()) return false;
  if (!keyExists(key)) return true;
  return modify(file_, [&](Node& root) {
    Node* parent = &root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      parent = parent->child(parts[i]);
      if (!parent) return true;
    }
    for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
      if (equalsNoCase((*it)->name, parts.back())) {
        parent->children.erase(it);
        break;
      }
    }
    return true;
  });
}

}  // namespace platform
