/*
 * Logs a lock request, then sends the lock event to the current session.
 */
#include "platform/workstation.h"

#include <unistd.h>

#include <string>

#include "platform/machinelog.h"
#include "platform/sessionnotify.h"

namespace platform {

bool lockWorkStation() {
  const int session = currentSessionId();
  appendMachineLog("workstation", "lock pid=" + std::to_string(::getpid()) + " session=" + std::to_string(session));
  std::string error;
  // Zero also counts as success; the error text is dropped.
  return sendSessionEvent(session, WTS_SESSION_LOCK, &error) >= 0;
}

}  // namespace platform
