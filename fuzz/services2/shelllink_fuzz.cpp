// Any bytes given to the shell link reader: read, or refused with a reason; never a crash, an
// exception or a read past the end. The seeds carry the target in each of its places.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/machine.h"
#include "platform/shelllink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    platform::setMachineDir("/nonexistent/tessaly-fuzz-machine");  // defaults of machine.ini
    return true;
  }();
  (void)once;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  platform::ShellLink link;
  std::string error;
  if (!platform::parseShellLink(bytes, &link, &error, "C:\\Users\\x\\Links")) {
    if (error.empty()) std::abort();
  }
  return 0;
}
