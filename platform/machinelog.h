// The machine's logs under <machine>/log/: launched programs, synthesized input, painted texts.
// One line per call, one append (O_APPEND), so that processes do not interleave lines and nothing
// waits for a lock. The system's logs are its own files in the shared folder log/, an ordinary
// account's are in that account's folder (platform/sharedfolder.h).
#pragma once

#include <string>
#include <vector>

namespace platform {

// Appends line (a newline is added) to <machine>/log/<name>.log (the system), or to
// <machine>/users/<uid>/log/<name>.log (an ordinary account).
void appendMachineLog(const std::string& name, const std::string& line);
// The lines of the system's log of that name, then those of each account's that this process may
// read (by uid); empty when there is none.
std::vector<std::string> readMachineLog(const std::string& name);

}  // namespace platform
