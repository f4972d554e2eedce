// Synthesized key and mouse input (keybd_event, mouse_event).
//
// Each call is recorded as one line of the machine's log "input" (<machine>/log/input.log) and
// delivered to the input receivers of the caller's session, as Windows puts it into the input
// queue of the session's desktop. A receiver is a datagram socket
// <machine>/sessions/<id>/input/<pid>.sock (the session: $TESSALY_SESSION, else the console
// session; a folder of the system's), mode 0600; the logon host opens one, so the logon screen it
// plays gets the keys and clicks.
// Delivery never blocks: a receiver that is gone or full misses the event (the log keeps it).
//
// A line (the datagram's; the log's adds " t=<ms>", the tickCount64() when it was sent):
//   key pid=<pid> vk=0x1B scan=0 flags=0x0000 up=0
//   mouse pid=<pid> flags=0x8001 dx=10 dy=10 x=0 y=0 data=0
// x and y are the screen pixel of an absolute position (dx, dy on the 0..65535 scale of the
// screen's width and height); for a relative move they are the dx and dy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/com.h"

namespace platform {

constexpr BYTE VK_ESCAPE = 0x1B;
constexpr BYTE VK_RETURN = 0x0D;
constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;

constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;

void keybd_event(BYTE vk, BYTE scan, DWORD flags, UINT_PTR extraInfo);
void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, UINT_PTR extraInfo);

// The folder of the session's input receivers.
std::string inputReceiverFolder();

// Receives the synthesized input of the session on a thread of its own and hands each line to
// the callback (on that thread) until it is destroyed.
class InputReceiver {
 public:
  using Callback = std::function<void(const std::string& line)>;
  // Null when the socket cannot be made.
  static std::unique_ptr<InputReceiver> open(Callback callback);
  ~InputReceiver();
  InputReceiver(const InputReceiver&) = delete;
  InputReceiver& operator=(const InputReceiver&) = delete;
  const std::string& path() const;

  struct Impl;

 private:
  explicit InputReceiver(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
