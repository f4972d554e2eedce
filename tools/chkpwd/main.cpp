// tessaly-chkpwd: tells whether a password is an account's, for a process that may not read the
// machine's account hashes (as PAM's unix_chkpwd does for shadow passwords). Installed into the
// machine's C:\Windows\System32 by `tessaly-machine install`, owned by the system and set-user-ID.
//
// Standard input: the account name, one zero byte, the password (to the end of the input).
// Exit status: 0 the password is the enabled account's, 1 unknown account or another password,
// 2 the password is right and the account disabled, 3 the check could not be made. Nothing is
// written anywhere; a wrong password is answered only after a pause, so that guessing through the
// helper is slow.
#include <sodium.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/accounts.h"
#include "platform/machine.h"

namespace {

constexpr int kCannotCheck = 3;
constexpr size_t kMaxInput = 4096;
constexpr auto kFailurePause = std::chrono::seconds(1);

// The machine the helper was installed into: <machine>/drive_c/Windows/System32/tessaly-chkpwd.
std::string installedMachine() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  std::string exe(buf, static_cast<size_t>(n));
  const std::string tail = "/drive_c/Windows/System32/tessaly-chkpwd";
  if (exe.size() <= tail.size() || exe.compare(exe.size() - tail.size(), tail.size(), tail) != 0) return std::string();
  return exe.substr(0, exe.size() - tail.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1) return kCannotCheck;
  // A caller's environment chooses nothing for a privileged helper: the machine is the one the
  // helper lives in. Run from the build (not privileged), the usual machine folder applies.
  const bool privileged = ::getuid() != ::geteuid();
  if (privileged) {
    std::string machine = installedMachine();
    if (machine.empty()) return kCannotCheck;
    ::clearenv();
    platform::setMachineDir(machine);
  }
  struct rlimit core {
    0, 0
  };
  ::setrlimit(RLIMIT_CORE, &core);

  std::string input;
  char buf[512];
  while (input.size() <= kMaxInput) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    input.append(buf, static_cast<size_t>(n));
  }
  sodium_memzero(buf, sizeof buf);
  size_t zero = input.find('\0');
  if (input.size() > kMaxInput || zero == std::string::npos) {
    sodium_memzero(&input[0], input.size());
    return kCannotCheck;
  }
  std::string name = input.substr(0, zero), password = input.substr(zero + 1);
  sodium_memzero(&input[0], input.size());
  int result = platform::checkPasswordDirect(name, password);
  sodium_memzero(&password[0], password.size());
  if (result < 0) return kCannotCheck;
  if (result == platform::kCheckMismatch && ::getuid() != 0) std::this_thread::sleep_for(kFailurePause);
  return result;
}
