// The logon host run as a real process with the typed passwords on its standard input, and a raw
// connection on the installed database (tests/support/installed_machine.h).
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/dbkey.h"
#include "platform/paths.h"
#include "tests/support/installed_machine.h"

extern "C" int sqlite3_key(sqlite3* db, const void* key, int length);

namespace credtest {

// What one run of tessaly-logonhost gave.
struct HostRun {
  int status = -1;
  std::vector<std::string> lines;  // its JSON lines (standard output)
  std::string err;                 // its standard error (the provider's debug output included)
  std::string all() const;         // everything it wrote
  // The last line whose "event" is name ("" when none).
  std::string event(const std::string& name) const;
  std::vector<std::string> events(const std::string& name) const;
  const std::string& outcome() const { return lines.empty() ? empty_ : lines.back(); }

 private:
  std::string empty_;
};

// Runs the logon host with args, writing input to its standard input.
HostRun runHost(const std::vector<std::string>& args, const std::string& input);

// The value of "key" in a JSON line: a string without its quotes, or a number/true/false as text;
// "<none>" when missing.
std::string field(const std::string& line, const std::string& key);

// A raw connection on the installed database, to set up and inspect rows.
struct RawDb {
  SQLite::Database db;
  explicit RawDb(const std::string& path);
  // psw is stored as given: a row in the clear, as an earlier installation kept it.
  void addRow(int userIndex, const std::string& sid, const std::string& account, const std::string& psw);
  // The column as stored.
  std::string rawPsw(const std::string& sid);
  // The password of the row: a sealed column opened with the machine's private key ("<does not
  // open>" when it does not), a column in the clear as it is.
  std::string psw(const std::string& sid);
};

}  // namespace credtest
