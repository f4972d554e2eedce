// The machine's local accounts, kept in <machine>/accounts.ini: name, RID, flags, local groups,
// and the minimum password length policy; their salted password hashes (never the passwords) in
// <machine>/secrets/accounts.hashes, which only the system reads.
// Stand-in for the Windows account calls (GetUserName, LookupAccountName, WTS session queries,
// LogonUser, NetUserChangePassword, NetUserEnum, NetUserGetLocalGroups). No Qt here.
//
// Names and passwords are UTF-8 here (accounts.ini is UTF-8); callers holding ANSI-code-page
// bytes convert with codepage.h.
//
// Which Linux user runs a machine account's sessions is recorded in accounts.ini by the
// administrator (`tessaly-machine useradd --linux-user`, `session-user --linux-user`). For a
// process of an ordinary Linux user that record alone names its machine account. The system and
// the administrator (root) act for themselves as before: $TESSALY_USER when it is set and not
// empty, else the Linux login name (so a test or a demo run as root can act as any account).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Account flags, with the values Windows gives them.
constexpr uint32_t kAccountDisabled = 0x0002;  // UF_ACCOUNTDISABLE
constexpr uint32_t kAccountNormal = 0x0200;    // UF_NORMAL_ACCOUNT

// Results of changePassword / logonUser, with the values Windows gives them.
constexpr int kAccountOk = 0;
constexpr int kErrorInvalidPassword = 86;     // ERROR_INVALID_PASSWORD: the old password is wrong
constexpr int kErrorLogonFailure = 1326;      // ERROR_LOGON_FAILURE: unknown user or bad password
constexpr int kErrorAccountDisabled = 1331;   // ERROR_ACCOUNT_DISABLED
constexpr int kErrorAccountLockedOut = 1909;  // ERROR_ACCOUNT_LOCKED_OUT
constexpr int kErrorUserNotFound = 2221;      // NERR_UserNotFound
constexpr int kErrorPasswordTooShort = 2245;  // NERR_PasswordTooShort

struct Account {
  std::string name;                 // as created (names compare case-insensitively)
  uint32_t rid = 0;                 // relative identifier, the last part of the SID
  uint32_t flags = kAccountNormal;  // kAccount* bits
  std::vector<std::string> groups;  // local groups ("Administrators", "Users", "Power Users", ...)
  bool disabled() const { return (flags & kAccountDisabled) != 0; }
};

// All accounts in the order they were added (NetUserEnum of normal accounts).
std::vector<Account> localAccounts();
// The named account; false when there is none.
bool findAccount(const std::string& name, Account* account);
// Local groups of the account (NetUserGetLocalGroups); empty for an unknown account.
std::vector<std::string> localGroupsOf(const std::string& name);

// The process's user name (see above); "" when it cannot be found out, and for an ordinary Linux
// user whose uid no account records.
std::string currentUserName();

// The Linux user id recorded as running the machine account `name`'s sessions; false when none is recorded.
bool linuxUidOfAccount(const std::string& name, unsigned* uid);
// The machine account whose sessions the Linux user `uid` runs; false when none is recorded.
bool accountOfLinuxUid(unsigned uid, std::string* name);
// Records (administration) that the Linux user uid runs the account's sessions; clear: no Linux
// user does. False with *error when the account is missing, the uid is root's, or the uid already
// runs another account's sessions (one Linux user, one account).
bool setAccountLinuxUid(const std::string& name, unsigned uid, bool clear = false, std::string* error = nullptr);
// True for the system and the administrator: the process runs as root (real and effective).
bool actsAsSystem();
// The user of the console session: machine.ini's consoleUser; "" when nobody is logged on.
std::string consoleSessionUserName();
bool setConsoleSessionUser(const std::string& name);

// The binary form of a SID, as Windows keeps it.
struct Sid {
  uint8_t revision = 1;
  uint8_t authority[6] = {0, 0, 0, 0, 0, 5};
  std::vector<uint32_t> subAuthorities;
};
// Parses "S-1-5-21-..." (decimal authority); false when the text is not a SID.
bool parseSid(const std::string& text, Sid* sid);
// The text form: "S-1-" (revision 1), the last authority byte in decimal, then "-" and each
// sub-authority in decimal. The key of every user row of the database.
std::string sidText(const Sid& sid);
// The machine's SID (machine.ini sidPrefix) followed by the RID.
Sid accountSidOfRid(uint32_t rid);
// The SID text of the named local account; "" when there is no such account.
std::string accountSidString(const std::string& name);
// LookupAccountSid: the name of the local account whose SID the text is; "" when none is.
std::string accountNameOfSid(const std::string& sidText);
// The SID text of the current user; "" when it has no account on the machine.
std::string userSidString();

// The longest account name and password (UTF-8 bytes) the password helper reads; useradd, passwd
// and changePassword refuse a longer password.
constexpr size_t kMaxAccountNameBytes = 20;
constexpr size_t kMaxPasswordBytes = 1024;

// LogonUser against the local accounts: kAccountOk, kErrorLogonFailure (unknown user or wrong
// password, an empty one included when the account has a password), kErrorAccountDisabled or
// kErrorAccountLockedOut (the helper's lockout, platform/lockout.h).
int logonUser(const std::string& name, const std::string& password);
inline bool checkPassword(const std::string& name, const std::string& password) {
  return logonUser(name, password) == kAccountOk;
}
// The check of a password behind logonUser and hasEmptyPassword. The hashes are the system's alone
// (<machine>/secrets/accounts.hashes); a process that cannot read them asks the machine's
// privileged helper tessaly-chkpwd (installed at passwordCheckHelperPath()), as PAM's unix_chkpwd
// serves shadow passwords.
constexpr int kCheckMatch = 0;      // the password is the enabled account's
constexpr int kCheckMismatch = 1;   // unknown account or another password
constexpr int kCheckDisabled = 2;   // the password is right, the account disabled
constexpr int kCheckLockedOut = 4;  // the helper's answer while the account is locked out
// kCheck*, or -1 when this process cannot read the hashes.
int checkPasswordDirect(const std::string& name, const std::string& password);
std::string passwordCheckHelperPath();

// NetUserChangePassword: kAccountOk, kErrorUserNotFound, kErrorInvalidPassword (old one wrong,
// checked first), kErrorPasswordTooShort (shorter than the policy's minimum or longer than
// kMaxPasswordBytes: the policy's requirements are not met), or -1 when this
// process may not read or write the accounts.
int changePassword(const std::string& name, const std::string& oldPassword, const std::string& newPassword);
// 1 the password is empty, 0 it is not, -1 undetermined (for example an unknown account). Only
// checks; nothing is written.
int hasEmptyPassword(const std::string& name);

// Administration (tessaly-machine). groups empty: the account is put into "Users".
// rid 0: the next free RID from 1001 on. False with *error set when the name is taken or bad, or
// the password longer than kMaxPasswordBytes (setAccountPassword: false then).
bool addAccount(const std::string& name, const std::string& password, bool disabled,
                const std::vector<std::string>& groups, uint32_t rid = 0, std::string* error = nullptr);
bool setAccountPassword(const std::string& name, const std::string& password);
bool setAccountDisabled(const std::string& name, bool disabled);
int minPasswordLength();
bool setMinPasswordLength(int length);

}  // namespace platform
