#include "platform/machinelog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/accounts.h"
#include "platform/files.h"
#include "platform/linux/fdwrite_linux.h"
#include "platform/machine.h"
#include "platform/sharedfolder.h"

namespace platform {

namespace {

// The system's logs are in log/, an ordinary account's in its own folder: neither can write, hold
// or plant the other's.
std::string logFolder(bool create) {
  if (!actsAsSystem()) return accountPath("log", create);
  std::string dir = machinePath("log");
  if (create) makeFolderWithMode(dir, kModeSharedFolder);
  return dir;
}

void readLines(const std::string& path, std::vector<std::string>* lines) {
  std::string content;
  if (!readSharedEntry(path, EntryOwner::Anyone, 256u << 20, &content)) return;
  size_t start = 0;
  while (start < content.size()) {
    size_t nl = content.find('\n', start);
    if (nl == std::string::npos) nl = content.size();
    lines->push_back(content.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace

void appendMachineLog(const std::string& name, const std::string& line) {
  std::string dir = logFolder(true);
  if (dir.empty()) return;
  // A log is its maker's own file, never another account's, a link or a FIFO (the system moves
  // such an entry aside). One append is one line: no lock to wait for.
  int fd = openSharedEntry(dir + "/" + name + ".log", O_WRONLY | O_APPEND | O_CREAT, kModePublicFile, EntryOwner::Self);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != kModePublicFile) ::fchmod(fd, kModePublicFile);
  writeFully(fd, line + "\n");
  ::close(fd);
}

std::vector<std::string> readMachineLog(const std::string& name) {
  std::vector<std::string> lines;
  readLines(machinePath("log/" + name + ".log"), &lines);
  // Then the lines of the accounts' own logs that this process may read, account by account.
  std::vector<std::string> users;
  if (DIR* dir = ::opendir(machinePath("users").c_str())) {
    while (dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') users.push_back(e->d_name);
    ::closedir(dir);
  }
  std::sort(users.begin(), users.end());
  for (const std::string& u : users) readLines(machinePath("users/" + u + "/log/" + name + ".log"), &lines);
  return lines;
}

}  // namespace platform
