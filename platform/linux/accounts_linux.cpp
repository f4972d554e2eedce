#include "platform/accounts.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <poll.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/inifile.h"
#include "platform/linux/fdwrite_linux.h"
#include "platform/lockout.h"
#include "platform/machine.h"

// accounts.ini (every account reads it; the administrator writes it):
//   [policy]            minPasswordLength = N, lockoutThreshold = N, lockoutDuration = minutes
//   [account <name>]    name, rid, flags (words: disabled), groups (a, b), linuxUid (the Linux
//                       user running the account's sessions; missing: none recorded)
// secrets/accounts.hashes (the system's alone):
//   [account <name>]    password (salted hash)
// A process that cannot read the hashes checks a password through tessaly-chkpwd.

namespace platform {

namespace {

// Argon2id with the work factor of today's guidance (2 passes over 19 MiB). Hashes of an earlier
// installation (PBKDF2-SHA256, "pbkdf2-sha256$<rounds>$<salt>$<hash>") are still checked; the
// next password set writes a new hash.
constexpr unsigned long long kHashPasses = 2;
constexpr size_t kHashMemory = 19u << 20;
constexpr size_t kLegacyHashBytes = 32;

std::string accountsFile() { return machinePath("accounts.ini"); }
std::string hashesFile() { return machinePath("secrets/accounts.hashes"); }
std::string sectionOf(const std::string& name) { return "account " + name; }

bool unhex(const std::string& s, std::string* out) {
  if (s.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    auto val = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = val(s[i]), lo = val(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

std::string hashPassword(const std::string& password) {
  if (sodium_init() < 0) return std::string();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), kHashPasses, kHashMemory,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::string();
  return out;
}

bool legacyMatches(const std::string& stored, const std::string& password) {
  const std::string prefix = "pbkdf2-sha256$";
  if (stored.compare(0, prefix.size(), prefix) != 0) return false;
  size_t a = stored.find('$', prefix.size());
  if (a == std::string::npos) return false;
  size_t b = stored.find('$', a + 1);
  if (b == std::string::npos) return false;
  int rounds = std::atoi(stored.substr(prefix.size(), a - prefix.size()).c_str());
  std::string salt, want;
  if (rounds <= 0 || !unhex(stored.substr(a + 1, b - a - 1), &salt) || !unhex(stored.substr(b + 1), &want) ||
      want.size() != kLegacyHashBytes)
    return false;
  unsigned char h[kLegacyHashBytes];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
                        EVP_sha256(), static_cast<int>(kLegacyHashBytes), h) != 1)
    return false;
  return CRYPTO_memcmp(h, want.data(), kLegacyHashBytes) == 0;
}

bool passwordMatches(const std::string& stored, const std::string& password) {
  if (stored.compare(0, 10, "$argon2id$") == 0) {
    if (sodium_init() < 0) return false;
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
  }
  return legacyMatches(stored, password);
}

// The stored hash of an account: the hashes file, else a hash an earlier installation kept in
// accounts.ini. False when the hashes file cannot be read by this process.
bool storedHash(const IniFile& accounts, const std::string& name, std::string* hash) {
  IniFile hashes;
  if (!hashes.load(hashesFile())) return false;
  *hash = hashes.value(sectionOf(name), "password", accounts.value(sectionOf(name), "password"));
  return true;
}

std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> items;
  std::string cur;
  auto flush = [&] {
    size_t b = cur.find_first_not_of(" \t");
    size_t e = cur.find_last_not_of(" \t");
    if (b != std::string::npos) items.push_back(cur.substr(b, e - b + 1));
    cur.clear();
  };
  for (char c : s) {
    if (c == ',')
      flush();
    else
      cur.push_back(c);
  }
  flush();
  return items;
}

std::string joinList(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) {
    if (!s.empty()) s += ", ";
    s += i;
  }
  return s;
}

bool readAccount(const IniFile& f, const std::string& section, Account* a) {
  std::string name = f.value(section, "name");
  if (name.empty()) return false;
  a->name = name;
  a->rid = static_cast<uint32_t>(std::strtoul(f.value(section, "rid", "0").c_str(), nullptr, 10));
  a->flags = kAccountNormal;
  for (const std::string& w : splitList(f.value(section, "flags")))
    if (equalsNoCase(w, "disabled")) a->flags |= kAccountDisabled;
  a->groups = splitList(f.value(section, "groups"));
  return true;
}

bool loadAccounts(IniFile* f) { return f->load(accountsFile()); }

bool validName(const std::string& name) {
  if (name.empty() || name.size() > kMaxAccountNameBytes) return false;
  if (name.find_first_not_of(". ") == std::string::npos) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return false;
    if (std::strchr("\"/\\[]:;|=,+*?<>@", c)) return false;
  }
  return name.front() != ' ' && name.back() != ' ';
}

// Locked read-modify-write of accounts.ini and the hashes; change(accounts, hashes). Hashes still
// in accounts.ini (an earlier installation) move into the hashes file.
template <typename F>
bool changeAccounts(F&& change) {
  std::string file = accountsFile();
  return withFileLock(file, [&] {
    IniFile f, hashes;
    if (!f.load(file) || !hashes.load(hashesFile())) return false;
    for (const std::string& s : f.sections()) {
      if (!f.has(s, "password")) continue;
      if (!hashes.has(s, "password")) hashes.set(s, "password", f.value(s, "password"));
      f.remove(s, "password");
    }
    if (!change(f, hashes)) return false;
    if (!makeFolderWithMode(machinePath("secrets"), kModePrivateFolder)) return false;
    return hashes.save(hashesFile(), kModePrivateFile) && f.save(file, kModePublicFile);
  });
}

// How long a caller waits for the password helper's answer.
constexpr int kHelperWaitMs = 60000;

// Asks the machine's privileged helper: kCheck* or -1 when it cannot be run or does not answer.
int checkThroughHelper(const std::string& name, const std::string& password) {
  std::string helper = passwordCheckHelperPath();
  if (::access(helper.c_str(), X_OK) != 0) return -1;
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(in[0]);
    ::close(in[1]);
    return -1;
  }
  if (pid == 0) {
    ::dup2(in[0], 0);
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    ::execl(helper.c_str(), helper.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  // The name, a zero byte, the password; the helper reads to the end.
  std::string request = name;
  request.push_back('\0');
  request += password;
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  writeFully(in[1], request);  // a helper that stops reading early answers for itself
  ::sigaction(SIGPIPE, &old, nullptr);
  sodium_memzero(&request[0], request.size());
  ::close(in[1]);
  // The helper answers within its longest pause and its bounded lock; past kHelperWaitMs it is
  // ended and there is no answer.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = pidfd < 0;  // without a pidfd the wait below is the helper's own bound
  if (pidfd >= 0) {
    pollfd pfd{pidfd, POLLIN, 0};
    int r;
    while ((r = ::poll(&pfd, 1, kHelperWaitMs)) < 0 && errno == EINTR) {
    }
    ended = r > 0;
    ::close(pidfd);
  }
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended || !WIFEXITED(status)) return -1;
  int code = WEXITSTATUS(status);
  return code <= kCheckDisabled || code == kCheckLockedOut ? code : -1;
}

// kCheck* for the named account, read directly or through the helper; -1 when it cannot be told.
int checkAccountPassword(const std::string& name, const std::string& password) {
  int r = checkPasswordDirect(name, password);
  return r >= 0 ? r : checkThroughHelper(name, password);
}

}  // namespace

std::vector<Account> localAccounts() {
  std::vector<Account> list;
  IniFile f;
  if (!loadAccounts(&f)) return list;
  for (const std::string& s : f.sections()) {
    if (s.compare(0, 8, "account ") != 0) continue;
    Account a;
    if (readAccount(f, s, &a)) list.push_back(a);
  }
  return list;
}

bool findAccount(const std::string& name, Account* account) {
  if (name.empty()) return false;
  IniFile f;
  if (!loadAccounts(&f)) return false;
  Account a;
  if (!readAccount(f, sectionOf(name), &a)) return false;
  if (account) *account = a;
  return true;
}

std::vector<std::string> localGroupsOf(const std::string& name) {
  Account a;
  if (!findAccount(name, &a)) return {};
  return a.groups;
}

bool actsAsSystem() { return ::getuid() == 0 && ::geteuid() == 0; }

std::string currentUserName() {
  if (!actsAsSystem()) {
    std::string name;
    return accountOfLinuxUid(::getuid(), &name) ? name : std::string();
  }
  if (const char* u = std::getenv("TESSALY_USER"); u && *u) return u;
  struct passwd pw {};
  struct passwd* result = nullptr;
  char buf[4096];
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_name)
    return result->pw_name;
  return std::string();
}

namespace {
bool parseUid(const std::string& text, unsigned* uid) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
  unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
  if (v >= 0xffffffffUL) return false;  // (uid_t)-1 is no user
  *uid = static_cast<unsigned>(v);
  return true;
}
}  // namespace

bool linuxUidOfAccount(const std::string& name, unsigned* uid) {
  IniFile f;
  if (name.empty() || !loadAccounts(&f) || !f.has(sectionOf(name), "name")) return false;
  unsigned v = 0;
  if (!parseUid(f.value(sectionOf(name), "linuxUid"), &v)) return false;
  if (uid) *uid = v;
  return true;
}

bool accountOfLinuxUid(unsigned uid, std::string* name) {
  IniFile f;
  if (!loadAccounts(&f)) return false;
  for (const std::string& s : f.sections()) {
    unsigned v = 0;
    if (s.compare(0, 8, "account ") != 0 || !parseUid(f.value(s, "linuxUid"), &v) || v != uid) continue;
    std::string n = f.value(s, "name");
    if (n.empty()) continue;
    if (name) *name = n;
    return true;
  }
  return false;
}

bool setAccountLinuxUid(const std::string& name, unsigned uid, bool clear, std::string* error) {
  std::string err;
  bool ok = changeAccounts([&](IniFile& f, IniFile&) {
    if (!f.has(sectionOf(name), "name")) {
      err = "no account '" + name + "'";
      return false;
    }
    if (clear) {
      f.remove(sectionOf(name), "linuxUid");
      return true;
    }
    if (uid == 0 || uid == 0xffffffffu) {
      err = "the system's own account (uid " + std::to_string(uid) + ") runs no account's sessions";
      return false;
    }
    for (const std::string& s : f.sections()) {
      unsigned v = 0;
      if (s.compare(0, 8, "account ") == 0 && !equalsNoCase(s, sectionOf(name)) &&
          parseUid(f.value(s, "linuxUid"), &v) && v == uid) {
        err = "Linux user " + std::to_string(uid) + " already runs the sessions of '" + f.value(s, "name") + "'";
        return false;
      }
    }
    f.set(sectionOf(name), "linuxUid", std::to_string(uid));
    return true;
  });
  if (!ok && error) *error = err.empty() ? "cannot write " + accountsFile() : err;
  return ok;
}

std::string consoleSessionUserName() { return machineInfo().consoleUser; }

bool setConsoleSessionUser(const std::string& name) { return setMachineValue("consoleUser", name); }

bool parseSid(const std::string& text, Sid* sid) {
  if (text.size() < 4 || (text[0] != 'S' && text[0] != 's') || text[1] != '-') return false;
  std::vector<std::string> parts;
  size_t pos = 2;
  while (true) {
    size_t dash = text.find('-', pos);
    parts.push_back(text.substr(pos, dash == std::string::npos ? std::string::npos : dash - pos));
    if (dash == std::string::npos) break;
    pos = dash + 1;
  }
  if (parts.size() < 2 || parts.size() > 17) return false;
  auto number = [](const std::string& s, unsigned long long max, unsigned long long* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long n =
        std::strtoull(s.c_str(), &end, s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') ? 16 : 10);
    if (errno || !end || *end || n > max || s[0] == '-' || s[0] == '+') return false;
    *v = n;
    return true;
  };
  unsigned long long rev = 0, auth = 0;
  if (!number(parts[0], 255, &rev) || !number(parts[1], 0xffffffffffffULL, &auth)) return false;
  Sid s;
  s.revision = static_cast<uint8_t>(rev);
  for (int i = 5; i >= 0; --i) {
    s.authority[i] = static_cast<uint8_t>(auth & 0xff);
    auth >>= 8;
  }
  for (size_t i = 2; i < parts.size(); ++i) {
    unsigned long long v = 0;
    if (!number(parts[i], 0xffffffffULL, &v)) return false;
    s.subAuthorities.push_back(static_cast<uint32_t>(v));
  }
  if (sid) *sid = s;
  return true;
}

std::string sidText(const Sid& sid) {
  std::string s = "S-" + std::to_string(1UL) + "-" + std::to_string(static_cast<unsigned>(sid.authority[5]));
  for (uint32_t sub : sid.subAuthorities) s += "-" + std::to_string(static_cast<unsigned long>(sub));
  return s;
}

Sid accountSidOfRid(uint32_t rid) {
  Sid s;
  if (!parseSid(machineInfo().sidPrefix, &s)) parseSid(MachineInfo().sidPrefix, &s);
  s.subAuthorities.push_back(rid);
  return s;
}

std::string accountSidString(const std::string& name) {
  Account a;
  if (!findAccount(name, &a)) return std::string();
  return sidText(accountSidOfRid(a.rid));
}

std::string accountNameOfSid(const std::string& text) {
  Sid wanted;
  if (!parseSid(text, &wanted)) return std::string();
  const std::string canonical = sidText(wanted);
  for (const Account& a : localAccounts())
    if (sidText(accountSidOfRid(a.rid)) == canonical) return a.name;
  return std::string();
}

std::string userSidString() { return accountSidString(currentUserName()); }

std::string passwordCheckHelperPath() { return machinePath("drive_c/Windows/System32/tessaly-chkpwd"); }

int checkPasswordDirect(const std::string& name, const std::string& password) {
  IniFile f;
  if (name.empty() || !f.load(accountsFile())) return kCheckMismatch;
  Account a;
  if (!readAccount(f, sectionOf(name), &a)) return kCheckMismatch;
  std::string hash;
  if (!storedHash(f, name, &hash)) return -1;
  if (!passwordMatches(hash, password)) return kCheckMismatch;
  return a.disabled() ? kCheckDisabled : kCheckMatch;
}

int logonUser(const std::string& name, const std::string& password) {
  switch (checkAccountPassword(name, password)) {
    case kCheckMatch:
      return kAccountOk;
    case kCheckDisabled:
      return kErrorAccountDisabled;
    case kCheckLockedOut:
      return kErrorAccountLockedOut;
    default:
      return kErrorLogonFailure;
  }
}

int changePassword(const std::string& name, const std::string& oldPassword, const std::string& newPassword) {
  int result = -1;  // stays so when the accounts cannot be read or written by this process
  bool ok = changeAccounts([&](IniFile& f, IniFile& hashes) {
    Account a;
    if (!readAccount(f, sectionOf(name), &a)) {
      result = kErrorUserNotFound;
      return false;
    }
    if (!passwordMatches(hashes.value(sectionOf(name), "password"), oldPassword)) {
      result = kErrorInvalidPassword;
      return false;
    }
    if (static_cast<int>(newPassword.size()) < f.intValue("policy", "minPasswordLength", 0) ||
        newPassword.size() > kMaxPasswordBytes) {
      result = kErrorPasswordTooShort;
      return false;
    }
    std::string h = hashPassword(newPassword);
    if (h.empty()) return false;
    hashes.set(sectionOf(name), "password", h);
    result = kAccountOk;
    return true;
  });
  if (!ok && result == kAccountOk) return -1;
  return result;
}

int hasEmptyPassword(const std::string& name) {
  // Asking Windows to change "" into "" only tells whether "" is the password; the check answers
  // that without writing, also for a process that may not write the accounts.
  if (!findAccount(name, nullptr)) return -1;
  switch (checkAccountPassword(name, std::string())) {
    case kCheckMatch:
    case kCheckDisabled:
      return 1;
    case kCheckMismatch:
      return 0;
    default:
      return -1;
  }
}

bool addAccount(const std::string& name, const std::string& password, bool disabled,
                const std::vector<std::string>& groups, uint32_t rid, std::string* error) {
  if (!validName(name)) {
    if (error) *error = "'" + name + "' is not a valid account name";
    return false;
  }
  if (password.size() > kMaxPasswordBytes) {
    if (error) *error = "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
    return false;
  }
  std::string err;
  bool ok = changeAccounts([&](IniFile& f, IniFile& hashes) {
    if (f.has(sectionOf(name), "name")) {
      err = "an account named '" + name + "' exists";
      return false;
    }
    uint32_t maxRid = 1000;
    for (const std::string& s : f.sections()) {
      if (s.compare(0, 8, "account ") != 0) continue;
      uint32_t r = static_cast<uint32_t>(std::strtoul(f.value(s, "rid", "0").c_str(), nullptr, 10));
      if (rid != 0 && r == rid) {
        err = "RID " + std::to_string(rid) + " is taken";
        return false;
      }
      if (r > maxRid) maxRid = r;
    }
    std::string h = hashPassword(password);
    if (h.empty()) {
      err = "cannot hash the password";
      return false;
    }
    std::string sec = sectionOf(name);
    f.set(sec, "name", name);
    f.set(sec, "rid", std::to_string(rid != 0 ? rid : maxRid + 1));
    hashes.set(sec, "password", h);
    f.set(sec, "flags", disabled ? "disabled" : "");
    f.set(sec, "groups", joinList(groups.empty() ? std::vector<std::string>{"Users"} : groups));
    return true;
  });
  if (!ok && error) *error = err.empty() ? "cannot write " + accountsFile() : err;
  return ok;
}

bool setAccountPassword(const std::string& name, const std::string& password) {
  if (password.size() > kMaxPasswordBytes) return false;
  bool set = changeAccounts([&](IniFile& f, IniFile& hashes) {
    if (!f.has(sectionOf(name), "name")) return false;
    std::string h = hashPassword(password);
    if (h.empty()) return false;
    hashes.set(sectionOf(name), "password", h);
    return true;
  });
  // The administrator's new password unlocks the account.
  if (set) clearPasswordFailures(name);
  return set;
}

bool setAccountDisabled(const std::string& name, bool disabled) {
  return changeAccounts([&](IniFile& f, IniFile&) {
    if (!f.has(sectionOf(name), "name")) return false;
    f.set(sectionOf(name), "flags", disabled ? "disabled" : "");
    return true;
  });
}

int minPasswordLength() {
  IniFile f;
  if (!loadAccounts(&f)) return 0;
  return f.intValue("policy", "minPasswordLength", 0);
}

bool setMinPasswordLength(int length) {
  if (length < 0) return false;
  return changeAccounts([&](IniFile& f, IniFile&) {
    f.set("policy", "minPasswordLength", std::to_string(length));
    return true;
  });
}

LockoutPolicy lockoutPolicy() {
  LockoutPolicy p;
  IniFile f;
  if (!loadAccounts(&f)) return p;
  p.threshold = f.intValue("policy", "lockoutThreshold", p.threshold);
  p.minutes = f.intValue("policy", "lockoutDuration", p.minutes);
  if (p.threshold < 0 || p.threshold > kMaxLockoutThreshold) p.threshold = LockoutPolicy().threshold;
  if (p.minutes < 1 || p.minutes > kMaxLockoutMinutes) p.minutes = LockoutPolicy().minutes;
  return p;
}

bool setLockoutPolicy(const LockoutPolicy& policy) {
  if (policy.threshold < 0 || policy.threshold > kMaxLockoutThreshold || policy.minutes < 1 ||
      policy.minutes > kMaxLockoutMinutes)
    return false;
  return changeAccounts([&](IniFile& f, IniFile&) {
    f.set("policy", "lockoutThreshold", std::to_string(policy.threshold));
    f.set("policy", "lockoutDuration", std::to_string(policy.minutes));
    return true;
  });
}

}  // namespace platform
