// LockWorkStation: the computer's lock screen. Windows locks the caller's session and tells the
// session's registered windows (WM_WTSSESSION_CHANGE with WTS_SESSION_LOCK); the logon UI then
// shows the unlock screen, where the credential provider can unlock the session by finger.
//
// Our stand-in writes the line
//   lock pid=<pid> session=<id>
// to the machine's log "workstation" and sends the lock notification to every receiver of the
// session (sendSessionEvent, which adds its own line to the log "session"). Nothing else of the
// session changes; the unlock screen is played by tessaly-logonhost --scenario unlock.
#pragma once

namespace platform {

// True when the lock was requested (the notification went out, to however many receivers);
// false when the machine has no session folder to send it to.
bool lockWorkStation();

}  // namespace platform
