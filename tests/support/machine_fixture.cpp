/*
 * Gives tests a throwaway machine folder and ways to run programs against it. TempMachine makes
 * the folder this process's machine and, through the environment, that of the programs started
 * later. ChildProcess keeps a program running across a test and records its end in wait(), which
 * running(), stop() and kill() go through, while runToolWithInput() runs one to completion and
 * gathers its output. Both report a program ended by a signal as 128 plus the signal number.
 */
#include "tests/support/machine_fixture.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/machine.h"

namespace testsupport {

namespace {

std::string makeTempDir(const char* prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
  // mkdtemp overwrites the Xs in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  return buf.data();
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// The argument vector of execv: program, then args, then a null; store keeps the strings.
std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args,
                          std::vector<std::string>* store) {
  store->push_back(program);
  store->insert(store->end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once store is complete, since growing it could move the strings. store
  // must outlive the returned vector.
  for (std::string& a : *store) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

bool keepFolders() {
  const char* keep = std::getenv("TESSALY_KEEP_TEST_FOLDERS");
  return keep && *keep && std::strcmp(keep, "0") != 0;
}

}  // namespace

void removeTree(const std::string& dir) {
  // FTW_DEPTH visits a folder's content before the folder, which remove() needs, and FTW_PHYS
  // removes symbolic links themselves instead of following them out of the tree.
  if (!dir.empty()) ::nftw(dir.c_str(), removeEntry, 32, FTW_DEPTH | FTW_PHYS);
}

TempMachine::TempMachine() {
  dir_ = makeTempDir("tessaly-machine-");
  std::string error;
  if (!platform::initMachine(dir_, &error)) throw std::runtime_error(error);
  platform::setMachineDir(dir_);
  ::setenv("TESSALY_MACHINE", dir_.c_str(), 1);
}

TempMachine::~TempMachine() {
  platform::setMachineDir(std::string());
  ::unsetenv("TESSALY_MACHINE");
  if (!keepFolders()) removeTree(dir_);
}

TempDir::TempDir() { dir_ = makeTempDir("tessaly-test-"); }
TempDir::~TempDir() {
  if (!keepFolders()) removeTree(dir_);
}

std::string toolPath(const std::string& name) { return std::string(TESSALY_BIN_DIR) + "/" + name; }

ChildProcess::~ChildProcess() {
  if (running()) stop(3000);
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args, const std::string& logPath) {
  std::vector<std::string> argvStore;
  std::vector<char*> argv = argvOf(program, args, &argvStore);
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (!logPath.empty()) {
      int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
      }
    }
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  pid_ = pid;
  status_ = -1;
  // True means only that the fork worked: a program that cannot be executed ends with 127, which
  // wait() reports later.
  return true;
}

// wait() also returns -1 when waitpid fails, but then it clears pid_, so pid_ is tested again
// after the call.
bool ChildProcess::running() const {
  // A child that has ended is reaped here, so an ended child never counts as running.
  return pid_ > 0 && wait(0) == -1 && pid_ > 0;
}

int ChildProcess::wait(int timeoutMs) const {
  if (pid_ <= 0) return status_;
  uint64_t end = platform::tickCount64() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // A child that exits with 3 gives 3; one killed by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      pid_ = -1;
      return status_;
    }
    if (r < 0) {
      pid_ = -1;
      return status_;
    }
    // Tested after waitpid, so a timeout of 0 still polls once.
    if (platform::tickCount64() >= end) return -1;
    platform::sleepMs(5);
  }
}

int ChildProcess::stop(int timeoutMs) {
  if (pid_ <= 0) return status_;
  ::kill(pid_, SIGTERM);
  int st = wait(timeoutMs);
  // Only -1 with pid_ still set means that the child outlived SIGTERM; the whole call can then
  // take timeoutMs plus 5 seconds.
  if (st == -1 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    st = wait(5000);
  }
  return st;
}

void ChildProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  wait(5000);
}

int runTool(const std::string& program, const std::vector<std::string>& args, std::string* output, int timeoutMs) {
  return runToolWithInput(program, args, std::string(), output, timeoutMs);
}

int runToolWithInput(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                     std::string* output, int timeoutMs) {
  int pipefd[2], infd[2];
  if (::pipe(pipefd) != 0) return -1;
  if (::pipe(infd) != 0) {
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return -1;
  }
  std::vector<std::string> argvStore;
  std::vector<char*> argv = argvOf(program, args, &argvStore);
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::dup2(infd[0], 0);
    ::dup2(pipefd[1], 1);
    ::dup2(pipefd[1], 2);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    ::close(infd[0]);
    ::close(infd[1]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  ::close(infd[0]);
  // A tool's input is short (a password line): it fits the pipe, so it is written whole first.
  // A tool that ends without reading must not end the test with SIGPIPE.
  struct sigaction ignore {
  }, previous{};
  // Set after the fork, because an ignored signal stays ignored through execv and the tool would
  // inherit it.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  size_t done = 0;
  while (done < input.size()) {
    ssize_t n = ::write(infd[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(infd[1]);
  ::fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
  // The read end is now non-blocking, so each round drains the pipe and then polls for the tool's
  // end. Draining while it runs keeps the tool from blocking on a full pipe.
  std::string out;
  uint64_t end = platform::tickCount64() + static_cast<uint64_t>(timeoutMs);
  int status = -1;
  for (;;) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    int st = 0;
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    // Output written between the last read and the exit is still in the pipe, so it is read once
    // more.
    if (r == pid) {
      while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
      status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    if (platform::tickCount64() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      // A timeout gives -1, not the 137 of the SIGKILL sent here, and the output read so far is
      // still returned.
      status = -1;
      break;
    }
    platform::sleepMs(2);
  }
  ::close(pipefd[0]);
  if (output) *output = out;
  return status;
}

}  // namespace testsupport
