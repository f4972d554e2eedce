// The logon host run as a real process with the typed passwords on its standard input, and a raw
// connection on the installed database (tests/support/installed_machine.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/installed_machine.h"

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

}  // namespace credtest
