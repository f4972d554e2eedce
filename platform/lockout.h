// The password helper's guard against guessing, as Windows' account lockout policy: wrong
// passwords are counted per account by the system (<machine>/secrets/lockout.ini), each counted
// before the check is made so that ending the checker early gains nothing; after the policy's
// threshold the account is locked for its duration. Every failure, lockout and refusal is a line
// of <machine>/secrets/password-check.log (names, caller ids and counts; never a password).
// Only the system (root) writes either file.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// accounts.ini [policy] lockoutThreshold and lockoutDuration (minutes). Windows' defaults: 10
// wrong passwords lock the account for 10 minutes; threshold 0 never locks. A failure is
// forgotten a duration after the last one.
struct LockoutPolicy {
  int threshold = 10;
  int minutes = 10;
};
constexpr int kMaxLockoutThreshold = 999;
constexpr int kMaxLockoutMinutes = 99999;
LockoutPolicy lockoutPolicy();
bool setLockoutPolicy(const LockoutPolicy& policy);

// One counted check of the account's password for the caller (a Linux user id): kCheck* of
// accounts.h, kCheckLockedOut while the account is locked (the password is not looked at), or -1
// when the count cannot be kept (nothing is answered then). *failures: the wrong passwords in a
// row, this one included. An empty password is not a guess (the desktop program asks whether the
// password is empty at every start): it is answered without being counted.
int countedPasswordCheck(const std::string& name, const std::string& password, unsigned callerUid, int* failures);

// Forgets the account's failures (an administrator set its password).
void clearPasswordFailures(const std::string& name);
// The wrong passwords in a row counted for the account.
int passwordFailures(const std::string& name);

// A line of the system's password check log: "<UTC time> <what> account=<name> caller=<uid>"
// and the extra text.
void logPasswordCheck(const std::string& what, const std::string& name, unsigned callerUid,
                      const std::string& extra = std::string());
std::string passwordCheckLogPath();

}  // namespace platform
