// Session notifications (WTSRegisterSessionNotification and WM_WTSSESSION_CHANGE).
//
// A program registers for the notifications of its session by opening a SessionNotifyReceiver:
// a datagram socket <machine>/users/<uid>/sessions/<id>/notify/<pid>-<n>.sock in the account's own
// folder (platform/sharedfolder.h; the session: $TESSALY_SESSION, else the console session), mode
// 0600, taking datagrams only from its own account and the system. `tessaly-machine session-event`
// (sendSessionEvent) sends one window message to every receiver of the session that the sender
// may reach (the system: every account's; an account: its own), as Windows sends
// WM_WTSSESSION_CHANGE to the registered windows. Each delivery is also a line of the machine's
// log "session".
//
// A datagram is one line:
//   msg=0x02B1 wparam=7 lparam=1
// (message, wParam, lParam; for WM_WTSSESSION_CHANGE the event code and the session id).
// Delivery never blocks: a receiver that is gone or full misses the message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

constexpr uint32_t WM_WTSSESSION_CHANGE = 0x02B1;

// wParam of WM_WTSSESSION_CHANGE.
constexpr int WTS_CONSOLE_CONNECT = 1;
constexpr int WTS_CONSOLE_DISCONNECT = 2;
constexpr int WTS_REMOTE_CONNECT = 3;
constexpr int WTS_REMOTE_DISCONNECT = 4;
constexpr int WTS_SESSION_LOGON = 5;
constexpr int WTS_SESSION_LOGOFF = 6;
constexpr int WTS_SESSION_LOCK = 7;
constexpr int WTS_SESSION_UNLOCK = 8;

// One window message as it reaches a program's native event filter (our own layout).
struct WindowMessage {
  uintptr_t hwnd = 0;
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

// "msg=0x02B1 wparam=7 lparam=1"; parse is false on anything else (the message is untouched).
std::string formatWindowMessage(const WindowMessage& message);
bool parseWindowMessage(const std::string& line, WindowMessage* message);

// The session the caller belongs to, and the folder of its account's receivers there.
int currentSessionId();
std::string sessionNotifyFolder(int sessionId);

// Sends WM_WTSSESSION_CHANGE with the event code and the session id to every receiver of the
// session; the number of receivers reached, -1 with error set when the machine has no such
// folder to look in.
int sendSessionEvent(int sessionId, int eventCode, std::string* error);

// A registration for the session's notifications: each message is handed to the callback on a
// thread of the receiver's own, until it is destroyed.
class SessionNotifyReceiver {
 public:
  using Callback = std::function<void(const WindowMessage& message)>;
  // Null when the socket cannot be made. sessionId < 0: the caller's session.
  static std::unique_ptr<SessionNotifyReceiver> open(Callback callback, int sessionId = -1);
  ~SessionNotifyReceiver();
  SessionNotifyReceiver(const SessionNotifyReceiver&) = delete;
  SessionNotifyReceiver& operator=(const SessionNotifyReceiver&) = delete;
  const std::string& path() const;

  struct Impl;

 private:
  explicit SessionNotifyReceiver(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
