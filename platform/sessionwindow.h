// Top-level windows of a session that another program finds by title and posts a message to
// (FindWindowW and PostMessageA).
//
// A window is a title published beside a session receiver (platform/sessionnotify.h): the file
// <machine>/users/<uid>/sessions/<id>/notify/<pid>-<n>.title (mode 0644, in the account's own
// folder) holds the title in UTF-8 and names the receiver <pid>-<n>.sock next to it. A program
// finds only the windows of its own account. A message posted to the window is the receiver's
// datagram "msg=0x0464 wparam=0 lparam=0", handed to its callback like a session notification.
// Every post is a line of the machine's log "session":
//   post window=<pid>-<n> title=<title> msg=0x0464 wparam=0 lparam=0 delivered=<0|1>
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class SessionNotifyReceiver;

// Publishes the title of the window behind the receiver (replacing an earlier one); an empty
// title takes the window away. False when the file cannot be written.
bool setWindowTitle(const SessionNotifyReceiver& receiver, const std::string& title);

// What findWindow returns: the receiver's socket, empty when no window was found.
struct SessionWindow {
  std::string name;    // "<pid>-<n>"
  std::string socket;  // the receiver's socket path
  bool valid() const { return !socket.empty(); }
};

// The first window of the session (in name order) whose title equals title exactly and whose
// receiver still listens; an invalid one when there is none. sessionId < 0: the caller's session.
SessionWindow findWindow(const std::string& title, int sessionId = -1);

// Posts one message to the window; true when its receiver took it. Never blocks.
bool postWindowMessage(const SessionWindow& window, uint32_t message, uint64_t wParam, int64_t lParam);

}  // namespace platform
