// The machine's logs under <machine>/log/: launched programs, synthesized input, painted texts.
// One line per call, appended under a lock so that processes do not interleave lines.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Appends line (a newline is added) to <machine>/log/<name>.log.
void appendMachineLog(const std::string& name, const std::string& line);
// The lines of <machine>/log/<name>.log, empty when it does not exist.
std::vector<std::string> readMachineLog(const std::string& name);

}  // namespace platform
