// Recorders for the fingerprint service's plain-function callbacks and file waits; the installed
// machine is tests/support/installed_machine.h.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/services/dbhelper.h"
#include "platform/clock.h"
#include "tests/support/installed_machine.h"

namespace servicetest {

// Calls of a callback, in order, with the time they came (milliseconds since the recorder was
// cleared). The callbacks are plain functions, so the recorder is process-wide.
struct Call {
  int a = 0, b = 0;
  long long at = 0;
  bool operator==(const std::pair<int, int>& p) const { return a == p.first && b == p.second; }
};

class Recorder {
 public:
  void add(int a, int b) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back({a, b, elapsed()});
    changed_.notify_all();
  }
  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
    start_ = std::chrono::steady_clock::now();
  }
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  std::vector<std::pair<int, int>> pairs() {
    std::vector<std::pair<int, int>> out;
    for (const Call& c : calls()) out.emplace_back(c.a, c.b);
    return out;
  }
  // Waits until a call (a, b) has come (counting from index from); its index, or -1.
  int waitFor(int a, int b, int timeoutMs = 10000, size_t from = 0) {
    std::unique_lock<std::mutex> guard(lock_);
    int found = -1;
    changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
      for (size_t i = from; i < calls_.size(); ++i)
        if (calls_[i].a == a && calls_[i].b == b) {
          found = static_cast<int>(i);
          return true;
        }
      return false;
    });
    return found;
  }
  // Waits until n calls have come; false on time-out.
  bool waitCount(size_t n, int timeoutMs = 10000) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return calls_.size() >= n; });
  }

 private:
  long long elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

inline bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

inline bool waitForFile(const std::string& path, int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (fileExists(path)) return true;
    platform::sleepMs(5);
  }
  return false;
}

inline std::vector<std::string> fileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace servicetest
