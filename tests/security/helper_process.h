// The installed password check helper run as a process of its own: "name\0password" on its
// standard input, the answer in its exit status. As the caller's user, or as nobody (the caller
// runs as root). A test can watch it, end it early, and read its answer.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/accounts.h"

namespace securitytest {

class HelperProcess {
 public:
  enum User { kAsCaller, kAsNobody };
  static constexpr int kKilled = -2;  // wait(): it ended by a signal, without an answer

  HelperProcess(const std::string& name, const std::string& password, User user = kAsCaller,
                const std::string& helper = platform::passwordCheckHelperPath()) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (user == kAsNobody) {
      struct passwd* pw = ::getpwnam("nobody");
      if (!pw) return;
      uid = pw->pw_uid;
      gid = pw->pw_gid;
    }
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      if (user == kAsNobody && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
      ::execl(helper.c_str(), helper.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    std::string request = name + std::string(1, '\0') + password;
    ssize_t n = ::write(in[1], request.data(), request.size());
    (void)n;
    ::close(in[1]);
  }
  ~HelperProcess() {
    if (pid_ > 0 && status_ == kRunning) {
      kill();
      wait();
    }
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // The exit status (the answer), kKilled, or -1 when it never ran.
  int wait() {
    if (pid_ <= 0) return -1;
    if (status_ != kRunning) return status_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : kKilled;
    return status_;
  }
  // True while it has given no answer.
  bool running() {
    if (pid_ <= 0 || status_ != kRunning) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : kKilled;
    return false;
  }
  void kill() { ::kill(pid_, SIGKILL); }

 private:
  static constexpr int kRunning = -3;
  pid_t pid_ = -1;
  int status_ = kRunning;
};

}  // namespace securitytest
