// tessaly-chkpwd: tells whether a password is an account's, for a process that may not read the
// machine's account hashes (as PAM's unix_chkpwd does for shadow passwords). Installed into the
// machine's C:\Windows\System32 by `tessaly-machine install`, owned by the system and set-user-ID.
//
// Standard input: the account name, one zero byte, the password (to the end of the input).
// Exit status: 0 the password is the enabled account's, 1 unknown account or another password,
// 2 the password is right and the account disabled, 3 the check could not be made (or is not the
// caller's to make), 4 the account is locked out.
//
// Guessing through the helper is bounded by the machine's lockout policy (platform/lockout.h):
// the attempt is counted by the system before the password is looked at, a wrong one is logged
// and answered only after a pause that grows with the failures in a row, and past the policy's
// threshold the account is locked. An ordinary caller may check only the account its session
// belongs to (the administrator's record of which Linux account runs it).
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
#include "platform/inifile.h"
#include "platform/lockout.h"
#include "platform/machine.h"

namespace {

constexpr int kCannotCheck = 3;
constexpr size_t kMaxInput = platform::kMaxAccountNameBytes + 1 + platform::kMaxPasswordBytes;

// The pause before a wrong answer to an ordinary caller: 1 s for each of the first three failures
// in a row, then twice the one before, up to 8 s.
std::chrono::seconds failurePause(int failures) {
  if (failures <= 3) return std::chrono::seconds(1);
  return std::chrono::seconds(failures >= 6 ? 8 : 1 << (failures - 3));
}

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
  const unsigned caller = ::getuid();
  // An ordinary caller checks only its own account: the one whose sessions the administrator
  // recorded it runs.
  std::string own;
  if (caller != 0 && (!platform::accountOfLinuxUid(caller, &own) || !platform::equalsNoCase(own, name))) {
    sodium_memzero(&password[0], password.size());
    platform::logPasswordCheck("refused", name, caller, "not-the-callers-account");
    return kCannotCheck;
  }
  const bool guess = !password.empty();  // the empty check of every start is not paused
  int failures = 0;
  int result = platform::countedPasswordCheck(name, password, caller, &failures);
  sodium_memzero(&password[0], password.size());
  if (result < 0) return kCannotCheck;
  // The failure is counted and logged already: a caller that ends the helper now learns nothing.
  if (result == platform::kCheckMismatch && guess && caller != 0) std::this_thread::sleep_for(failurePause(failures));
  return result;
}
