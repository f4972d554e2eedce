#include "platform/input.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/linux/datagram_linux.h"
#include "platform/machine.h"
#include "platform/machinelog.h"
#include "platform/sessionnotify.h"
#include "platform/sharedfolder.h"

namespace platform {

namespace {

// The log's line carries the time it was sent (tickCount64), the receivers' line does not.
void deliver(const std::string& line) {
  appendMachineLog("input", line + " t=" + std::to_string(tickCount64()));
  sendToReceivers(inputReceiverFolder(), line);
}

}  // namespace

std::string inputReceiverFolder() { return machinePath("sessions/" + std::to_string(currentSessionId()) + "/input"); }

void keybd_event(BYTE vk, BYTE scan, DWORD flags, UINT_PTR) {
  char line[128];
  std::snprintf(line, sizeof line, "key pid=%d vk=0x%02X scan=%u flags=0x%04X up=%d", static_cast<int>(::getpid()), vk,
                scan, flags, (flags & KEYEVENTF_KEYUP) ? 1 : 0);
  deliver(line);
}

void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, UINT_PTR) {
  long x = static_cast<int32_t>(dx), y = static_cast<int32_t>(dy);
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    MachineInfo info = machineInfo();
    x = static_cast<long>(static_cast<uint64_t>(dx & 0xFFFF) * static_cast<uint64_t>(info.screenWidth) / 65536);
    y = static_cast<long>(static_cast<uint64_t>(dy & 0xFFFF) * static_cast<uint64_t>(info.screenHeight) / 65536);
  }
  char line[160];
  std::snprintf(line, sizeof line, "mouse pid=%d flags=0x%04X dx=%d dy=%d x=%ld y=%ld data=%u",
                static_cast<int>(::getpid()), flags, static_cast<int32_t>(dx), static_cast<int32_t>(dy), x, y, data);
  deliver(line);
}

struct InputReceiver::Impl {
  std::unique_ptr<DatagramReceiver> receiver;
};

std::unique_ptr<InputReceiver> InputReceiver::open(Callback callback) {
  // The session's input goes to the logon screen: a folder of the system's.
  const std::string folder = inputReceiverFolder();
  for (const std::string& f : {machinePath("sessions"), folder.substr(0, folder.rfind('/')), folder})
    if (!makeSystemFolder(f, kModePublicFolder)) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->receiver = DatagramReceiver::open(inputReceiverFolder() + "/" + std::to_string(::getpid()) + ".sock", 4096,
                                          [callback = std::move(callback)](const std::string& line) {
                                            if (callback) callback(line);
                                          });
  if (!impl->receiver) return nullptr;
  return std::unique_ptr<InputReceiver>(new InputReceiver(std::move(impl)));
}

InputReceiver::InputReceiver(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InputReceiver::~InputReceiver() = default;

const std::string& InputReceiver::path() const { return impl_->receiver->path(); }
}  // namespace platform
