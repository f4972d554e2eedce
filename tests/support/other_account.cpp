#include "tests/support/other_account.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {

bool lookUpNobody(uid_t* uid, gid_t* gid) {
  struct passwd* pw = ::getpwnam("nobody");
  if (!pw) return false;
  *uid = pw->pw_uid;
  *gid = pw->pw_gid;
  return true;
}

}  // namespace

bool canRunAsNobody() {
  uid_t uid;
  gid_t gid;
  return ::geteuid() == 0 && lookUpNobody(&uid, &gid);
}

unsigned nobodyUid() {
  uid_t uid = 65534;
  gid_t gid = 65534;
  lookUpNobody(&uid, &gid);
  return uid;
}

namespace {

// In the forked child: becomes uid:gid for good; false when it could not.
bool become(uid_t uid, gid_t gid) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 && ::geteuid() == uid &&
         ::setuid(0) != 0;
}

// Waits for the child on its process descriptor, at most timeoutMs; true when it ended.
bool waitEnded(pid_t pid, int timeoutMs) {
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return false;
  struct pollfd p {
    pidfd, POLLIN, 0
  };
  int ready;
  while ((ready = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  ::close(pidfd);
  return ready > 0;
}

int exitStatusOf(int status) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 254) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

int runAsAccount(unsigned uid, unsigned gid, const std::function<int()>& body, int timeoutMs) {
  AccountProcess child(uid, gid, body);
  return child.wait(timeoutMs);
}

int runAsNobody(const std::function<int()>& body, int timeoutMs) {
  uid_t uid;
  gid_t gid;
  if (::geteuid() != 0 || !lookUpNobody(&uid, &gid)) return -1;
  return runAsAccount(uid, gid, body, timeoutMs);
}

AccountProcess::AccountProcess(unsigned uid, unsigned gid, const std::function<int()>& body) {
  if (::geteuid() != 0) return;
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return;
  if (pid == 0) {
    if (!become(uid, gid)) ::_exit(254);
    int result = body();
    std::fflush(nullptr);
    ::_exit(result & 0xff);
  }
  pid_ = pid;
}

AccountProcess::~AccountProcess() { kill(); }

int AccountProcess::wait(int timeoutMs) {
  if (pid_ <= 0) return status_;
  if (!waitEnded(pid_, timeoutMs)) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
  status_ = exitStatusOf(status);
  return status_;
}

bool AccountProcess::running() { return pid_ > 0 && wait(0) == -1 && pid_ > 0; }

void AccountProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
  status_ = -1;
}

void letEveryoneReach(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p != "/") {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ::chmod(p.c_str(), (st.st_mode & 07777) | 0005);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) break;
    p = p.substr(0, slash);
  }
}

}  // namespace testsupport
