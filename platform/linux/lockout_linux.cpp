#include "platform/lockout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/accounts.h"
#include "platform/files.h"
#include "platform/inifile.h"
#include "platform/linux/fdwrite_linux.h"
#include "platform/machine.h"
#include "platform/sharedfolder.h"

// secrets/lockout.ini (the system's alone):
//   [account <name>]    failures (wrong passwords in a row), last (seconds since 1970, UTC)

namespace platform {

namespace {

std::string stateFile() { return machinePath("secrets/lockout.ini"); }
std::string sectionOf(const std::string& name) { return "account " + name; }

// The failures still counted at time now: none once a duration has passed since the last.
int freshFailures(const IniFile& f, const std::string& section, const LockoutPolicy& policy, long long now) {
  long long last = std::strtoll(f.value(section, "last", "0").c_str(), nullptr, 10);
  if (now < last || now - last >= static_cast<long long>(policy.minutes) * 60) return 0;
  return f.intValue(section, "failures", 0);
}

// Names from a request go into a line of the log: no control character may end or fake a line.
std::string printable(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

}  // namespace

std::string passwordCheckLogPath() { return machinePath("secrets/password-check.log"); }

void logPasswordCheck(const std::string& what, const std::string& name, unsigned callerUid, const std::string& extra) {
  if (!makeFolderWithMode(machinePath("secrets"), kModePrivateFolder)) return;
  const int fd =
      openSharedEntry(passwordCheckLogPath(), O_WRONLY | O_CREAT | O_APPEND, kModePrivateFile, EntryOwner::Self);
  if (fd < 0) return;
  char when[32];
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::string line = std::string(when) + " " + what + " account=" + printable(name) +
                     " caller=" + std::to_string(callerUid) + (extra.empty() ? "" : " " + extra) + "\n";
  writeFully(fd, line);
  ::close(fd);
}

int passwordFailures(const std::string& name) {
  IniFile f;
  if (!f.load(stateFile())) return 0;
  return freshFailures(f, sectionOf(name), lockoutPolicy(), std::time(nullptr));
}

void clearPasswordFailures(const std::string& name) {
  const std::string file = stateFile();
  withFileLock(file, [&] {
    IniFile f;
    if (!f.load(file) || f.keys(sectionOf(name)).empty()) return;
    f.removeSection(sectionOf(name));
    f.save(file, kModePrivateFile);
  });
}

int countedPasswordCheck(const std::string& name, const std::string& password, unsigned callerUid, int* failures) {
  *failures = 0;
  Account account;
  if (!findAccount(name, &account)) {
    int r = checkPasswordDirect(name, password);
    if (r == kCheckMismatch && !password.empty()) logPasswordCheck("failure", name, callerUid, "unknown-account");
    return r;
  }
  if (password.empty()) return checkPasswordDirect(account.name, password);
  const LockoutPolicy policy = lockoutPolicy();
  const std::string file = stateFile(), section = sectionOf(account.name);
  // The attempt is counted before the password is looked at; a right one takes it back.
  int count = 0;
  bool locked = false;
  bool counted = withFileLock(file, [&] {
    IniFile f;
    if (!f.load(file)) return false;
    const long long now = std::time(nullptr);
    const int prior = freshFailures(f, section, policy, now);
    if (policy.threshold > 0 && prior >= policy.threshold) {
      locked = true;
      return true;
    }
    count = prior + 1;
    f.set(section, "failures", std::to_string(count));
    f.set(section, "last", std::to_string(now));
    return makeFolderWithMode(machinePath("secrets"), kModePrivateFolder) && f.save(file, kModePrivateFile);
  });
  if (!counted) return -1;
  if (locked) {
    logPasswordCheck("refused", account.name, callerUid, "locked-out");
    return kCheckLockedOut;
  }
  int r = checkPasswordDirect(account.name, password);
  if (r == kCheckMatch || r == kCheckDisabled) {
    clearPasswordFailures(account.name);
    return r;
  }
  if (r < 0) return -1;
  *failures = count;
  logPasswordCheck("failure", account.name, callerUid, "failures=" + std::to_string(count));
  if (policy.threshold > 0 && count >= policy.threshold)
    logPasswordCheck("lockout", account.name, callerUid, "minutes=" + std::to_string(policy.minutes));
  return r;
}

}  // namespace platform
