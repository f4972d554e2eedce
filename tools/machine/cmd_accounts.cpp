// Accounts of the machine: useradd, passwd, policy, session-user, users.
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/accounts.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/lockout.h"
#include "platform/registry.h"
#include "platform/sharedfolder.h"
#include "tools/machine/commands.h"

namespace machinetool {
namespace {

// A password never goes on the command line, where every account sees it (ps, /proc): it is the
// first line of standard input, as chpasswd takes it. At a terminal it is asked for without echo.
// No input at all is the empty password. Reading stops past the longest password the password
// check takes (*tooLong then).
std::string readPassword(bool* tooLong) {
  const bool terminal = ::isatty(0) == 1;
  struct termios saved {};
  if (terminal && ::tcgetattr(0, &saved) == 0) {
    struct termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    std::cerr << "Password: " << std::flush;
    ::tcsetattr(0, TCSAFLUSH, &quiet);
  }
  std::string password;
  *tooLong = false;
  for (char c; std::cin.get(c) && c != '\n';) {
    if (password.size() > platform::kMaxPasswordBytes) {
      *tooLong = true;
      break;
    }
    password.push_back(c);
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.size() > platform::kMaxPasswordBytes) *tooLong = true;
  if (terminal) {
    ::tcsetattr(0, TCSAFLUSH, &saved);
    std::cerr << "\n";
  }
  return password;
}

std::string tooLongMessage() {
  return "the password is longer than " + std::to_string(platform::kMaxPasswordBytes) +
         " bytes, the longest the password check reads; nothing was changed";
}

// --linux-user USER: a Linux user name or a numeric uid (one without a passwd entry included).
bool linuxUserOption(Args& args, const char* command, bool* given, unsigned* uid) {
  std::string user;
  *given = takeOption(args, "--linux-user", &user);
  if (!*given) return true;
  if (!user.empty() && user.find_first_not_of("0123456789") == std::string::npos && user.size() <= 10) {
    unsigned long v = std::strtoul(user.c_str(), nullptr, 10);
    if (v < 0xffffffffUL) {
      *uid = static_cast<unsigned>(v);
      return true;
    }
  } else if (struct passwd* pw = user.empty() ? nullptr : ::getpwnam(user.c_str())) {
    *uid = pw->pw_uid;
    return true;
  }
  fail(std::string(command) + ": no Linux user '" + user + "'", 2);
  return false;
}

// Records the Linux user of the account's sessions; false after printing why.
bool recordLinuxUser(const char* command, const std::string& name, unsigned uid) {
  std::string error;
  // The account's folder of its own objects (single-instance mutex, session receivers, hive); a
  // hive the system kept for the account before (install --user) moves into it.
  const std::string before = platform::RegistryHive::user(name).filePath();
  if (!platform::setAccountLinuxUid(name, uid, false, &error) || !platform::makeAccountFolder(uid, "HKCU", &error)) {
    fail(std::string(command) + ": " + error);
    return false;
  }
  const std::string after = platform::RegistryHive::user(name).filePath();
  std::string content;
  struct stat st {};
  if (before != after && ::lstat(after.c_str(), &st) != 0 &&
      platform::readSharedEntry(before, platform::EntryOwner::Account, 64u << 20, &content)) {
    if (!platform::replaceFile(after, content, platform::kModePrivateFile, uid)) {
      fail(std::string(command) + ": cannot move the hive " + before + " to " + after);
      return false;
    }
    ::unlink(before.c_str());
  }
  return true;
}

void wipe(std::string& s) {
  if (!s.empty()) platform::SecureZeroMemory(&s[0], s.size());
}

// The old option took the password on the command line; it is refused with a pointer to stdin.
bool refusedPasswordOption(const Args& args, const char* command) {
  for (const std::string& a : args) {
    if (a == "--password" || a.compare(0, 11, "--password=") == 0) {
      fail(std::string(command) +
               ": --password is not taken (every account can read a command line); give the password as the "
               "first line of standard input",
           2);
      return true;
    }
  }
  return false;
}

int runUserAdd(const Args& given) {
  Args args = given;
  if (refusedPasswordOption(args, "useradd")) return 2;
  std::string rid, group;
  bool disabled = takeFlag(args, "--disabled");
  takeOption(args, "--rid", &rid);
  bool linuxGiven = false;
  unsigned uid = 0;
  if (!linuxUserOption(args, "useradd", &linuxGiven, &uid)) return 2;
  std::vector<std::string> groups;
  while (takeOption(args, "--group", &group)) {
    size_t start = 0;
    while (start <= group.size()) {
      size_t comma = group.find(',', start);
      std::string g = group.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!g.empty()) groups.push_back(g);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (args.size() != 1) return fail("useradd: give one account NAME", 2);
  uint32_t r = 0;
  if (!rid.empty()) {
    char* end = nullptr;
    unsigned long v = std::strtoul(rid.c_str(), &end, 10);
    if (!end || *end || v == 0 || v > 0xffffffffUL) return fail("useradd: bad --rid '" + rid + "'", 2);
    r = static_cast<uint32_t>(v);
  }
  std::string owner;
  if (linuxGiven && (uid == 0 || platform::accountOfLinuxUid(uid, &owner)))
    return fail("useradd: Linux user " + std::to_string(uid) +
                (uid == 0 ? " is the system's" : " already runs the sessions of '" + owner + "'"));
  bool tooLong = false;
  std::string error, password = readPassword(&tooLong);
  if (tooLong) {
    wipe(password);
    return fail("useradd: " + tooLongMessage());
  }
  bool added = platform::addAccount(args[0], password, disabled, groups, r, &error);
  wipe(password);
  if (!added) return fail("useradd: " + error);
  if (linuxGiven && !recordLinuxUser("useradd", args[0], uid)) return 1;
  std::cout << platform::accountSidString(args[0]) << "\n";
  return 0;
}

int runPasswd(const Args& given) {
  Args args = given;
  if (refusedPasswordOption(args, "passwd")) return 2;
  if (args.size() != 1) return fail("passwd: give one account NAME", 2);
  if (!platform::findAccount(args[0], nullptr)) return fail("passwd: no account '" + args[0] + "'");
  bool tooLong = false;
  std::string password = readPassword(&tooLong);
  if (tooLong) {
    wipe(password);
    return fail("passwd: " + tooLongMessage());
  }
  bool set = platform::setAccountPassword(args[0], password);
  wipe(password);
  if (!set) return fail("passwd: cannot set the password of '" + args[0] + "'");
  return 0;
}

// A whole number in [low, high] from an option's text.
bool numberIn(const std::string& text, long low, long high, int* value) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || errno || !end || *end || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

int runPolicy(const Args& given) {
  Args args = given;
  std::string len, threshold, minutes;
  int length = 0;
  const bool setLength = takeOption(args, "--min-password-length", &len);
  if (setLength && !numberIn(len, 0, 127, &length)) return fail("policy: bad length '" + len + "'", 2);
  platform::LockoutPolicy lockout = platform::lockoutPolicy();
  const bool setThreshold = takeOption(args, "--lockout-threshold", &threshold);
  if (setThreshold && !numberIn(threshold, 0, platform::kMaxLockoutThreshold, &lockout.threshold))
    return fail("policy: bad lockout threshold '" + threshold + "' (0 to " +
                    std::to_string(platform::kMaxLockoutThreshold) + ", 0: never)",
                2);
  const bool setMinutes = takeOption(args, "--lockout-minutes", &minutes);
  if (setMinutes && !numberIn(minutes, 1, platform::kMaxLockoutMinutes, &lockout.minutes))
    return fail("policy: bad lockout duration '" + minutes + "' (1 to " + std::to_string(platform::kMaxLockoutMinutes) +
                    " minutes)",
                2);
  if (!args.empty()) return fail("policy: unexpected argument '" + args[0] + "'", 2);
  if (setLength && !platform::setMinPasswordLength(length)) return fail("policy: cannot write accounts.ini");
  if ((setThreshold || setMinutes) && !platform::setLockoutPolicy(lockout))
    return fail("policy: cannot write accounts.ini");
  lockout = platform::lockoutPolicy();
  std::cout << "minPasswordLength " << platform::minPasswordLength() << "\nlockoutThreshold " << lockout.threshold
            << "\nlockoutDuration " << lockout.minutes << "\n";
  return 0;
}

int runSessionUser(const Args& given) {
  Args args = given;
  bool none = takeFlag(args, "--none");
  bool linuxGiven = false;
  unsigned uid = 0;
  if (!linuxUserOption(args, "session-user", &linuxGiven, &uid)) return 2;
  if (none ? !args.empty() || linuxGiven : args.size() != 1)
    return fail("session-user: give one account NAME (and --linux-user USER) or --none", 2);
  std::string name = none ? std::string() : args[0];
  platform::Account a;
  if (!none && !platform::findAccount(name, &a)) return fail("session-user: no account '" + name + "'");
  if (!none) name = a.name;
  if (linuxGiven && !recordLinuxUser("session-user", name, uid)) return 1;
  if (!platform::setConsoleSessionUser(name)) return fail("session-user: cannot write machine.ini");
  return 0;
}

int runUsers(const Args& args) {
  if (!args.empty()) return fail("users: unexpected argument '" + args[0] + "'", 2);
  for (const platform::Account& a : platform::localAccounts()) {
    std::cout << a.name << " " << platform::sidText(platform::accountSidOfRid(a.rid))
              << (a.disabled() ? " disabled" : "") << " groups=";
    for (size_t i = 0; i < a.groups.size(); ++i) std::cout << (i ? "," : "") << a.groups[i];
    unsigned uid = 0;
    if (platform::linuxUidOfAccount(a.name, &uid)) std::cout << " linux-uid=" << uid;
    std::cout << "\n";
  }
  return 0;
}

const MachineCommand kUserAdd("useradd", "NAME [--disabled] [--group G]... [--rid N] [--linux-user USER] < password",
                              "Adds a local account (groups: Users unless --group is given; RID: next from 1001) "
                              "with the password on the first line of standard input (none: empty) and prints "
                              "its SID; --linux-user records the Linux user (name or uid) that runs its sessions.",
                              runUserAdd);
const MachineCommand kPasswd("passwd", "NAME < password",
                             "Sets an account's password to the first line of standard input (none: empty).",
                             runPasswd);
const MachineCommand kPolicy("policy", "[--min-password-length N] [--lockout-threshold N] [--lockout-minutes M]",
                             "Shows or sets the machine's minimum password length and its account lockout: N "
                             "wrong passwords in a row (0: never; default 10) lock the account for M minutes "
                             "(default 10).",
                             runPolicy);
const MachineCommand kSessionUser("session-user", "NAME [--linux-user USER] | --none",
                                  "Logs the account on to the console session (--none: nobody); --linux-user "
                                  "records the Linux user (name or uid) that runs its sessions.",
                                  runSessionUser);
const MachineCommand kUsers("users", "", "Lists the local accounts with SID, flags and groups.", runUsers);

}  // namespace
}  // namespace machinetool
