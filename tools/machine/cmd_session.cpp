// session-event: sends a session notification (lock, unlock, disconnect, connect, logon, logoff,
// remote-connect, remote-disconnect) to the programs registered in a session, as Windows does
// when the workstation is locked or its console is taken away.
#include <cstdlib>
#include <iostream>
#include <utility>

#include "platform/sessionnotify.h"
#include "tools/machine/commands.h"

namespace machinetool {
namespace {

const std::pair<const char*, int> kEvents[] = {
    {"connect", platform::WTS_CONSOLE_CONNECT},
    {"disconnect", platform::WTS_CONSOLE_DISCONNECT},
    {"remote-connect", platform::WTS_REMOTE_CONNECT},
    {"remote-disconnect", platform::WTS_REMOTE_DISCONNECT},
    {"logon", platform::WTS_SESSION_LOGON},
    {"logoff", platform::WTS_SESSION_LOGOFF},
    {"lock", platform::WTS_SESSION_LOCK},
    {"unlock", platform::WTS_SESSION_UNLOCK},
};

int runSessionEvent(const Args& given) {
  Args args = given;
  std::string session;
  int sessionId = -1;
  if (takeOption(args, "--session", &session)) {
    char* end = nullptr;
    long n = std::strtol(session.c_str(), &end, 10);
    if (session.empty() || !end || *end || n < 0 || n > 65535)
      return fail("session-event: bad session id '" + session + "'", 2);
    sessionId = static_cast<int>(n);
  }
  if (args.size() != 1) return fail("session-event: give one event (lock, unlock, disconnect, connect, ...)", 2);
  int code = 0;
  for (const auto& e : kEvents)
    if (args[0] == e.first) code = e.second;
  if (code == 0) return fail("session-event: unknown event '" + args[0] + "'", 2);
  if (sessionId < 0) sessionId = platform::currentSessionId();
  std::string error;
  int reached = platform::sendSessionEvent(sessionId, code, &error);
  if (reached < 0) return fail("session-event: " + error);
  std::cout << "session=" << sessionId << " event=" << args[0] << " code=" << code << " receivers=" << reached << "\n";
  return 0;
}

const MachineCommand kSessionEvent(
    "session-event", "<lock|unlock|disconnect|connect|logon|logoff|remote-connect|remote-disconnect> [--session N]",
    "Sends a session notification to the programs registered in the session (default: the caller's).", runSessionEvent);

}  // namespace
}  // namespace machinetool
