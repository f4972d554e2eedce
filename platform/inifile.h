// A small INI file for the machine folder's own files (machine.ini, accounts.ini, ...):
// sections, key = value lines, names compared case-insensitively, written atomically.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform {

class IniFile {
 public:
  // Reads path; a missing file gives an empty IniFile. False only when the file exists but
  // cannot be read.
  bool load(const std::string& path);
  // Writes to a temporary file beside path with the given mode, synced, and renames it over path.
  bool save(const std::string& path, unsigned mode = 0644) const;

  std::string value(const std::string& section, const std::string& key,
                    const std::string& fallback = std::string()) const;
  int intValue(const std::string& section, const std::string& key, int fallback) const;
  bool has(const std::string& section, const std::string& key) const;
  void set(const std::string& section, const std::string& key, const std::string& value);
  void remove(const std::string& section, const std::string& key);
  void removeSection(const std::string& section);

  std::vector<std::string> sections() const;
  std::vector<std::string> keys(const std::string& section) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  Section* find(const std::string& name);
  const Section* find(const std::string& name) const;
  std::vector<Section> sections_;
};

// The longest wait for a file lock: a lock that another process keeps longer fails the change.
constexpr int kFileLockWaitMs = 10000;

// Runs f while holding an exclusive lock on path + ".lock" (flock), so that a read-modify-write
// of a shared file by several processes and threads does not lose updates. When the lock cannot
// be had within kFileLockWaitMs (or its file is squatted) f does not run and the result is
// decltype(f()){} (false for the changes).
template <typename F>
auto withFileLock(const std::string& path, F&& f) -> decltype(f());

class FileLock {
 public:
  explicit FileLock(const std::string& path, int timeoutMs = kFileLockWaitMs);  // waits at most timeoutMs
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

template <typename F>
auto withFileLock(const std::string& path, F&& f) -> decltype(f()) {
  FileLock lock(path);
  if (!lock.held()) return decltype(f())();
  return f();
}

// Case-insensitive ASCII comparison, used for section, key, value and registry names.
bool equalsNoCase(const std::string& a, const std::string& b);
std::string toLowerAscii(std::string s);

}  // namespace platform
