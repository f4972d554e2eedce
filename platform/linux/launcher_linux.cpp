#include "platform/launcher.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/machinelog.h"
#include "platform/paths.h"

extern char** environ;

namespace platform {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool existsPath(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string searchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(start, colon - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    start = colon + 1;
  }
  return std::string();
}

// A Windows or Linux path to the program's Linux path; a bare name through PATH.
std::string resolve(const std::string& file) {
  if (file.empty()) return std::string();
  bool hasDrive = file.size() >= 2 && file[1] == ':';
  bool hasSeparator = file.find('/') != std::string::npos || file.find('\\') != std::string::npos;
  if (!hasDrive && !hasSeparator) {
    std::string found = searchPath(file);
    return found.empty() ? file : found;
  }
  return linuxPath(file);
}

// Runs argv detached (a grandchild, so it is reaped by init); the grandchild's pid, or -1 with
// *error set. Only async-signal-safe calls happen between fork and exec.
int spawnDetached(const std::vector<std::string>& argvText, int* error) {
  std::vector<char*> argv;
  for (const std::string& a : argvText) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *error = errno;
    return -1;
  }
  pid_t middle = ::fork();
  if (middle < 0) {
    *error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  if (middle == 0) {
    ::close(fds[0]);
    ::setsid();
    pid_t child = ::fork();
    if (child == 0) {
      ::execve(argv[0], argv.data(), environ);
      int e = errno;
      int minus = -1;
      if (::write(fds[1], &minus, sizeof minus) < 0 || ::write(fds[1], &e, sizeof e) < 0) {
      }
      ::_exit(127);
    }
    int report = child < 0 ? -1 : static_cast<int>(child);
    int e = errno;
    if (::write(fds[1], &report, sizeof report) < 0) {
    }
    if (child < 0 && ::write(fds[1], &e, sizeof e) < 0) {
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // Messages: the pid (or -1 and errno when the fork failed), then -1 and errno when exec
  // failed; end of file once exec succeeded.
  int values[4] = {0, 0, 0, 0};
  size_t got = 0;
  char* out = reinterpret_cast<char*>(values);
  while (got < sizeof values) {
    ssize_t n = ::read(fds[0], out + got, sizeof values - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fds[0]);
  size_t count = got / sizeof(int);
  if (count == 0) {
    *error = EIO;
    return -1;
  }
  if (values[0] < 0) {
    *error = count > 1 ? values[1] : EAGAIN;
    return -1;
  }
  if (count >= 3 && values[1] == -1) {
    *error = values[2];
    return -1;
  }
  return values[0];
}

std::string clean(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

void record(const std::string& file, const std::string& argsText, const LaunchResult& r) {
  std::string line =
      r.started ? "pid=" + std::to_string(r.pid) : "error=" + clean(std::strerror(r.error ? r.error : ENOENT));
  line += "\tfile=" + clean(file) + "\tpath=" + clean(r.path) + "\targs=" + clean(argsText);
  appendMachineLog("launch", line);
}

LaunchResult start(const std::string& file, const std::string& argsText, const std::string& path,
                   const std::vector<std::string>& args, bool allowOpener) {
  LaunchResult r;
  r.path = path;
  r.args = args;
  std::vector<std::string> argv;
  if (isExecutableFile(path)) {
    argv.push_back(path);
    argv.insert(argv.end(), args.begin(), args.end());
  } else if (allowOpener && !path.empty() && existsPath(path)) {
    const char* opener = std::getenv("TESSALY_OPENER");
    std::string program = opener && *opener ? std::string(opener) : searchPath("xdg-open");
    if (program.empty()) {
      r.error = ENOEXEC;
      record(file, argsText, r);
      return r;
    }
    r.path = program;
    r.args = {path};
    argv = {program, path};
  } else {
    r.error = path.empty() || !existsPath(path) ? ENOENT : EACCES;
    record(file, argsText, r);
    return r;
  }
  int error = 0;
  int pid = spawnDetached(argv, &error);
  r.started = pid > 0;
  r.pid = pid;
  r.error = r.started ? 0 : error;
  record(file, argsText, r);
  return r;
}

}  // namespace

std::vector<std::string> splitWindowsArguments(const std::string& parameters) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false, quoted = false;
  size_t i = 0;
  const size_t n = parameters.size();
  while (i < n) {
    char c = parameters[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inArg) args.push_back(current);
      current.clear();
      inArg = false;
      ++i;
      continue;
    }
    inArg = true;
    if (c == '\\') {
      size_t slashes = 0;
      while (i < n && parameters[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < n && parameters[i] == '"') {
        current.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          current.push_back('"');
          ++i;
        }
        // an even count leaves the quote to the next round
      } else {
        current.append(slashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < n && parameters[i + 1] == '"') {
        current.push_back('"');
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current.push_back(c);
    ++i;
  }
  if (inArg) args.push_back(current);
  return args;
}

LaunchResult shellOpen(const std::string& file, const std::string& parameters) {
  return start(file, parameters, resolve(file), splitWindowsArguments(parameters), true);
}

LaunchResult launchProgram(const std::string& program, const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + a;
  return start(program, joined, resolve(program), args, false);
}

}  // namespace platform
