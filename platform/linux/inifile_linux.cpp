#include "platform/inifile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "platform/sharedfolder.h"

namespace platform {

std::string toLowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

static std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool IniFile::load(const std::string& path) {
  sections_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno == ENOENT;
  std::string line;
  Section* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[' && t.back() == ']') {
      std::string name = trim(t.substr(1, t.size() - 2));
      current = find(name);
      if (!current) {
        sections_.push_back({name, {}});
        current = &sections_.back();
      }
      continue;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (!current) {
      sections_.push_back({std::string(), {}});
      current = &sections_.back();
    }
    std::string key = trim(t.substr(0, eq));
    std::string value = trim(t.substr(eq + 1));
    bool replaced = false;
    for (Entry& e : current->entries) {
      if (equalsNoCase(e.key, key)) {
        e.value = value;
        replaced = true;
        break;
      }
    }
    if (!replaced) current->entries.push_back({key, value});
  }
  return true;
}

bool IniFile::save(const std::string& path, unsigned mode) const {
  std::ostringstream out;
  bool first = true;
  for (const Section& s : sections_) {
    if (!first) out << "\n";
    first = false;
    if (!s.name.empty() || &s != &sections_.front()) out << "[" << s.name << "]\n";
    for (const Entry& e : s.entries) out << e.key << " = " << e.value << "\n";
  }
  return replaceFile(path, out.str(), static_cast<mode_t>(mode));
}

IniFile::Section* IniFile::find(const std::string& name) {
  for (Section& s : sections_)
    if (equalsNoCase(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Section* IniFile::find(const std::string& name) const {
  for (const Section& s : sections_)
    if (equalsNoCase(s.name, name)) return &s;
  return nullptr;
}

std::string IniFile::value(const std::string& section, const std::string& key, const std::string& fallback) const {
  if (const Section* s = find(section))
    for (const Entry& e : s->entries)
      if (equalsNoCase(e.key, key)) return e.value;
  return fallback;
}

int IniFile::intValue(const std::string& section, const std::string& key, int fallback) const {
  std::string v = value(section, key);
  if (v.empty()) return fallback;
  try {
    size_t used = 0;
    long n = std::stol(v, &used, 0);
    if (used != v.size()) return fallback;
    return static_cast<int>(n);
  } catch (...) {
    return fallback;
  }
}

bool IniFile::has(const std::string& section, const std::string& key) const {
  if (const Section* s = find(section))
    for (const Entry& e : s->entries)
      if (equalsNoCase(e.key, key)) return true;
  return false;
}

void IniFile::set(const std::string& section, const std::string& key, const std::string& value) {
  Section* s = find(section);
  if (!s) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  for (Entry& e : s->entries) {
    if (equalsNoCase(e.key, key)) {
      e.value = value;
      return;
    }
  }
  s->entries.push_back({key, value});
}

void IniFile::remove(const std::string& section, const std::string& key) {
  if (Section* s = find(section)) {
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
      if (equalsNoCase(it->key, key)) {
        s->entries.erase(it);
        return;
      }
    }
  }
}

void IniFile::removeSection(const std::string& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (equalsNoCase(it->name, section)) {
      sections_.erase(it);
      return;
    }
  }
}

std::vector<std::string> IniFile::sections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> IniFile::keys(const std::string& section) const {
  std::vector<std::string> names;
  if (const Section* s = find(section))
    for (const Entry& e : s->entries) names.push_back(e.key);
  return names;
}

FileLock::FileLock(const std::string& path, int timeoutMs) {
  std::string lockPath = path + ".lock";
  fd_ = openSharedEntry(lockPath, O_RDWR | O_CREAT, 0600, EntryOwner::Account);
  // Another account's lock file cannot be opened for writing; a lock needs only reading.
  if (fd_ < 0 && errno == EACCES) fd_ = openSharedEntry(lockPath, O_RDONLY, 0, EntryOwner::Account);
  if (fd_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int pauseMs = 1;
  while (!(held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0)) {
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    pauseMs = std::min(pauseMs * 2, 20);
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) {
    if (held_) ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

}  // namespace platform
