#include "platform/sessionnotify.h"
#include "platform/sessionwindow.h"

#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/datagram_linux.h"
#include "platform/machine.h"
#include "platform/machinelog.h"

namespace platform {

namespace {

std::atomic<unsigned> g_receiverSerial{0};

}  // namespace

std::string formatWindowMessage(const WindowMessage& m) {
  char line[96];
  std::snprintf(line, sizeof line, "msg=0x%04" PRIX32 " wparam=%" PRIu64 " lparam=%" PRId64, m.message, m.wParam,
                m.lParam);
  return line;
}

bool parseWindowMessage(const std::string& line, WindowMessage* out) {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  int used = 0;
  if (std::sscanf(line.c_str(), "msg=0x%" SCNx32 " wparam=%" SCNu64 " lparam=%" SCNd64 "%n", &message, &wParam, &lParam,
                  &used) != 3)
    return false;
  if (static_cast<size_t>(used) != line.size()) return false;
  out->hwnd = 0;
  out->message = message;
  out->wParam = wParam;
  out->lParam = lParam;
  return true;
}

int currentSessionId() {
  if (const char* s = std::getenv("TESSALY_SESSION"); s && *s) return std::atoi(s);
  return machineInfo().consoleSessionId;
}

std::string sessionNotifyFolder(int sessionId) {
  return machinePath("sessions/" + std::to_string(sessionId) + "/notify");
}

int sendSessionEvent(int sessionId, int eventCode, std::string* error) {
  WindowMessage m;
  m.message = WM_WTSSESSION_CHANGE;
  m.wParam = static_cast<uint64_t>(eventCode);
  m.lParam = sessionId;
  std::string line = formatWindowMessage(m);
  int reached = sendToReceivers(sessionNotifyFolder(sessionId), line, error);
  if (reached < 0) return -1;
  appendMachineLog("session",
                   "session=" + std::to_string(sessionId) + " " + line + " receivers=" + std::to_string(reached));
  return reached;
}

struct SessionNotifyReceiver::Impl {
  std::unique_ptr<DatagramReceiver> receiver;
};

std::unique_ptr<SessionNotifyReceiver> SessionNotifyReceiver::open(Callback callback, int sessionId) {
  if (sessionId < 0) sessionId = currentSessionId();
  auto impl = std::make_unique<Impl>();
  std::string path = sessionNotifyFolder(sessionId) + "/" + std::to_string(::getpid()) + "-" +
                     std::to_string(g_receiverSerial++) + ".sock";
  impl->receiver = DatagramReceiver::open(path, 512, [callback = std::move(callback)](const std::string& line) {
    WindowMessage m;
    if (callback && parseWindowMessage(line, &m)) callback(m);
  });
  if (!impl->receiver) return nullptr;
  return std::unique_ptr<SessionNotifyReceiver>(new SessionNotifyReceiver(std::move(impl)));
}

SessionNotifyReceiver::SessionNotifyReceiver(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SessionNotifyReceiver::~SessionNotifyReceiver() {
  // A window title published beside the socket goes with it.
  setWindowTitle(*this, std::string());
}

const std::string& SessionNotifyReceiver::path() const { return impl_->receiver->path(); }
}  // namespace platform
