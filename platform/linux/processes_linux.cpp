#include "platform/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/inifile.h"
#include "platform/machine.h"
#include "platform/machinelog.h"
#include "platform/paths.h"

namespace platform {

namespace {

std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The whole of a /proc file; "" when it cannot be read. A process may end while it is read (the
// read then fails with ESRCH): that is no error of the caller's.
std::string readAll(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0) out.clear();
      break;
    }
  }
  ::close(fd);
  return out;
}

// The machine folder a process runs on, from its environment; "" when it cannot be read.
std::string processMachine(uint32_t pid) {
  std::string env = readAll("/proc/" + std::to_string(pid) + "/environ");
  if (env.empty()) return std::string();
  std::map<std::string, std::string> vars;
  size_t start = 0;
  while (start < env.size()) {
    size_t end = env.find('\0', start);
    if (end == std::string::npos) end = env.size();
    std::string item = env.substr(start, end - start);
    size_t eq = item.find('=');
    if (eq != std::string::npos) vars[item.substr(0, eq)] = item.substr(eq + 1);
    start = end + 1;
  }
  if (!vars["TESSALY_MACHINE"].empty()) return canonical(vars["TESSALY_MACHINE"]);
  if (!vars["XDG_DATA_HOME"].empty()) return canonical(vars["XDG_DATA_HOME"] + "/tessaly/machine");
  if (!vars["HOME"].empty()) return canonical(vars["HOME"] + "/.local/share/tessaly/machine");
  return std::string();
}

bool parentOf(uint32_t pid, uint32_t* parent) {
  std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  long ppid = 0;
  if (!(rest >> state >> ppid)) return false;
  *parent = static_cast<uint32_t>(ppid);
  return true;
}

std::string exeLinuxPath(uint32_t pid) {
  char buf[PATH_MAX];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  std::string p(buf, static_cast<size_t>(n));
  const std::string deleted = " (deleted)";
  if (p.size() > deleted.size() && p.compare(p.size() - deleted.size(), deleted.size(), deleted) == 0)
    p.erase(p.size() - deleted.size());
  return p;
}

std::vector<uint32_t> allPids() {
  std::vector<uint32_t> pids;
  DIR* d = ::opendir("/proc");
  if (!d) return pids;
  while (struct dirent* e = ::readdir(d)) {
    char* end = nullptr;
    unsigned long v = std::strtoul(e->d_name, &end, 10);
    if (end && *end == '\0' && e->d_name[0] != '\0') pids.push_back(static_cast<uint32_t>(v));
  }
  ::closedir(d);
  std::sort(pids.begin(), pids.end());
  return pids;
}

// pid and, with tree set, every process below it (found before any of them is ended).
std::vector<uint32_t> withDescendants(uint32_t pid, bool tree) {
  std::vector<uint32_t> out{pid};
  if (!tree) return out;
  std::map<uint32_t, std::vector<uint32_t>> children;
  for (uint32_t p : allPids()) {
    uint32_t parent = 0;
    if (parentOf(p, &parent)) children[parent].push_back(p);
  }
  for (size_t i = 0; i < out.size(); ++i)
    for (uint32_t c : children[out[i]]) out.push_back(c);
  return out;
}

std::vector<std::string> splitBlanks(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

int taskkill(const std::vector<std::string>& words) {
  bool force = false, tree = false;
  std::vector<uint32_t> pids;
  for (size_t i = 1; i < words.size(); ++i) {
    if (equalsNoCase(words[i], "/F")) {
      force = true;
    } else if (equalsNoCase(words[i], "/T")) {
      tree = true;
    } else if (equalsNoCase(words[i], "/PID") && i + 1 < words.size()) {
      char* end = nullptr;
      unsigned long v = std::strtoul(words[i + 1].c_str(), &end, 10);
      if (!end || *end != '\0' || words[i + 1].empty() || v == 0 || v > 0x7FFFFFFF) return 1;
      pids.push_back(static_cast<uint32_t>(v));
      ++i;
    } else {
      return 1;  // invalid argument
    }
  }
  if (pids.empty()) return 1;
  // Only the machine's own processes can be ended.
  std::vector<ProcessEntry> snapshot = processSnapshot();
  int rc = 0;
  for (uint32_t pid : pids) {
    bool known = std::any_of(snapshot.begin(), snapshot.end(), [&](const ProcessEntry& e) { return e.pid == pid; });
    if (!known) {
      rc = 128;
      continue;
    }
    for (uint32_t p : withDescendants(pid, tree))
      if (::kill(static_cast<pid_t>(p), force ? SIGKILL : SIGTERM) != 0 && p == pid) rc = 128;
  }
  return rc;
}

}  // namespace

std::vector<ProcessEntry> processSnapshot() {
  std::vector<ProcessEntry> out;
  const std::string ours = canonical(machineDir());
  for (uint32_t pid : allPids()) {
    if (processMachine(pid) != ours) continue;
    ProcessEntry e;
    e.pid = pid;
    if (!parentOf(pid, &e.parentPid)) continue;
    std::string exe = exeLinuxPath(pid);
    if (exe.empty()) continue;
    e.exeFile = exe.substr(exe.rfind('/') + 1);
    e.imagePath = windowsPath(exe);
    out.push_back(e);
  }
  return out;
}

std::string processImagePath(uint32_t pid) {
  std::string exe = exeLinuxPath(pid);
  return exe.empty() ? std::string() : windowsPath(exe);
}

int runCommandLine(const std::string& commandLine) {
  std::vector<std::string> words = splitBlanks(commandLine);
  int rc = 9009;
  if (!words.empty() && (equalsNoCase(words[0], "taskkill") || equalsNoCase(words[0], "taskkill.exe")))
    rc = taskkill(words);
  appendMachineLog("commands", commandLine + "\texit=" + std::to_string(rc));
  return rc;
}

}  // namespace platform
