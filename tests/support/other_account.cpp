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

int runAsNobody(const std::function<int()>& body, int timeoutMs) {
  uid_t uid;
  gid_t gid;
  if (::geteuid() != 0 || !lookUpNobody(&uid, &gid)) return -1;
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::geteuid() != uid ||
        ::setuid(0) == 0)
      ::_exit(254);
    int result = body();
    std::fflush(nullptr);
    ::_exit(result & 0xff);
  }
  // The child's end is waited for on its process descriptor, for at most timeoutMs.
  int status = 0;
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    struct pollfd p {
      pidfd, POLLIN, 0
    };
    int ready;
    while ((ready = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    if (ready == 0) ::kill(pid, SIGKILL);
  }
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 254) return -1;
  return WEXITSTATUS(status);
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
