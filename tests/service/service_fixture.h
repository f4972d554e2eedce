// A machine with the product installed (`tessaly-machine install`: the real enciphered database),
// two local accounts with their database rows, the current user "alice", and recorders for the
// fingerprint service's plain-function callbacks.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/services/dbhelper.h"
#include "platform/accounts.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tests/support/machine_fixture.h"

namespace servicetest {

struct InstalledMachine {
  testsupport::TempMachine machine;
  std::string folder;  // the program folder (Linux path)
  std::unique_ptr<DbHelper> db;
  std::string aliceSid, bobSid;
  int aliceSlot = -1, bobSlot = -1;

  InstalledMachine() {
    std::string out;
    int rc = testsupport::runTool(testsupport::toolPath("tessaly-machine"), {"install"}, &out);
    EXPECT_EQ(rc, 0) << out;
    folder = platform::linuxPath("C:\\Program Files\\KOVATech\\Tessaly");
    ::setenv("TESSALY_PROGRAM_DIR", folder.c_str(), 1);
    std::string error;
    EXPECT_TRUE(platform::addAccount("alice", "alice-pw", false, {}, 0, &error)) << error;
    EXPECT_TRUE(platform::addAccount("bob", "bob-pw", false, {}, 0, &error)) << error;
    ::setenv("TESSALY_USER", "alice", 1);
    aliceSid = platform::accountSidString("alice");
    bobSid = platform::accountSidString("bob");
    db = std::make_unique<DbHelper>(folder + "/data/Velorin.db");
    EXPECT_TRUE(db->isOpen()) << db->openError();
    for (auto* user : {&aliceSid, &bobSid}) {
      NewUserRecord row;
      row.sid = *user;
      row.account = user == &aliceSid ? "alice" : "bob";
      row.createdOn = "2026-12-31 09:00:00";
      EXPECT_TRUE(db->insertUser(row));
    }
    aliceSlot = db->userBySid(aliceSid).userIndex;
    bobSlot = db->userBySid(bobSid).userIndex;
    EXPECT_NE(aliceSlot, bobSlot);
  }
  ~InstalledMachine() {
    ::unsetenv("TESSALY_USER");
    ::unsetenv("TESSALY_PROGRAM_DIR");
  }
};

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
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
        .count();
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
