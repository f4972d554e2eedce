/*
 * Reads files whole, counts substrings and polls conditions against a deadline on the platform's
 * tick count; the three helpers share no state.
 */
#include "tests/support/wait.h"

#include <fstream>
#include <sstream>

#include "platform/clock.h"

namespace testsupport {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int countOf(const std::string& text, const std::string& needle) {
  int n = 0;
  // Resuming behind the whole match is what rules out overlaps: "aa" counts once in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

bool eventually(const std::function<bool()>& condition, int timeoutMs) {
  const uint64_t end = platform::tickCount64() + static_cast<uint64_t>(timeoutMs);
  // The condition is tried before the clock, so even a timeout of 0 gives it one chance.
  while (!condition()) {
    if (platform::tickCount64() >= end) return false;
    platform::sleepMs(20);
  }
  return true;
}

}  // namespace testsupport
