#include "platform/sessionnotify.h"
#include "platform/sessionwindow.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/accounts.h"
#include "platform/linux/datagram_linux.h"
#include "platform/machine.h"
#include "platform/machinelog.h"
#include "platform/sharedfolder.h"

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

namespace {
std::string notifyRelative(int sessionId) { return "sessions/" + std::to_string(sessionId) + "/notify"; }
}  // namespace

std::string sessionNotifyFolder(int sessionId) { return accountPath(notifyRelative(sessionId), false); }

int sendSessionEvent(int sessionId, int eventCode, std::string* error) {
  WindowMessage m;
  m.message = WM_WTSSESSION_CHANGE;
  m.wParam = static_cast<uint64_t>(eventCode);
  m.lParam = sessionId;
  std::string line = formatWindowMessage(m);
  // The system reaches the receivers of every account of the session, an account its own only.
  std::vector<std::string> folders;
  if (actsAsSystem()) {
    if (DIR* dir = ::opendir(machinePath("users").c_str())) {
      while (dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') folders.push_back(machinePath("users/") + e->d_name + "/" + notifyRelative(sessionId));
      ::closedir(dir);
    }
  } else {
    folders.push_back(sessionNotifyFolder(sessionId));
  }
  int reached = 0;
  for (const std::string& folder : folders) {
    int n = sendToReceivers(folder, line, error);
    if (n < 0) return -1;
    reached += n;
  }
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
  const std::string folder = accountPath(notifyRelative(sessionId), true);
  if (folder.empty()) return nullptr;
  std::string path = folder + "/" + std::to_string(::getpid()) + "-" + std::to_string(g_receiverSerial++) + ".sock";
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
