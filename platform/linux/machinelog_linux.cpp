#include "platform/machinelog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/files.h"
#include "platform/inifile.h"
#include "platform/machine.h"

namespace platform {

void appendMachineLog(const std::string& name, const std::string& line) {
  std::string dir = machinePath("log");
  makeFolderWithMode(dir, kModeSharedFolder);
  std::string path = dir + "/" + name + ".log";
  withFileLock(path, [&] {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, kModePublicFile);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != kModePublicFile)
      ::fchmod(fd, kModePublicFile);
    std::string l = line + "\n";
    ssize_t n = ::write(fd, l.data(), l.size());
    (void)n;
    ::close(fd);
  });
}

std::vector<std::string> readMachineLog(const std::string& name) {
  std::vector<std::string> lines;
  std::string path = machinePath("log/" + name + ".log");
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace platform
