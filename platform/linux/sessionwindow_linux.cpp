#include "platform/sessionwindow.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files.h"
#include "platform/linux/datagram_linux.h"
#include "platform/machinelog.h"
#include "platform/sessionnotify.h"
#include "platform/sharedfolder.h"

namespace platform {

namespace {

const char kSock[] = ".sock";
const char kTitle[] = ".title";

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string titlePathOf(const std::string& socketPath) {
  return socketPath.substr(0, socketPath.size() - (sizeof kSock - 1)) + kTitle;
}

// A title file of the account's folder (never a link or a FIFO); "" when there is none.
std::string readTitle(const std::string& path) {
  std::string title;
  if (!readSharedEntry(path, EntryOwner::Account, 4096, &title)) return std::string();
  if (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

}  // namespace

bool setWindowTitle(const SessionNotifyReceiver& receiver, const std::string& title) {
  const std::string& socketPath = receiver.path();
  if (!endsWith(socketPath, kSock)) return false;
  const std::string path = titlePathOf(socketPath);
  if (title.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  if (title.find('\n') != std::string::npos) return false;
  return replaceFile(path, title + "\n", kModePublicFile, accountUid());
}

SessionWindow findWindow(const std::string& title, int sessionId) {
  if (sessionId < 0) sessionId = currentSessionId();
  const std::string folder = sessionNotifyFolder(sessionId);
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (endsWith(name, kTitle)) names.push_back(name.substr(0, name.size() - (sizeof kTitle - 1)));
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string base = folder + "/" + name;
    if (readTitle(base + kTitle) != title) continue;
    if (!receiverListening(base + kSock)) continue;  // a killed copy's socket file
    return SessionWindow{name, base + kSock};
  }
  return SessionWindow{};
}

bool postWindowMessage(const SessionWindow& window, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (!window.valid()) return false;
  WindowMessage m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  const std::string line = formatWindowMessage(m);
  const bool delivered = sendToReceiver(window.socket, line);
  appendMachineLog("session", "post window=" + window.name + " title=" + readTitle(titlePathOf(window.socket)) + " " +
                                  line + " delivered=" + (delivered ? "1" : "0"));
  return delivered;
}

}  // namespace platform
