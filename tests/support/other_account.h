// Other local accounts for the tests of what they may and may not touch: a child process with the
// rights of `nobody` (its user and group, no supplementary groups), and a second ordinary account
// for the user whose objects nobody goes after: the numeric uid kSecondUid (group kSecondUid) with
// no passwd entry, so that it works in any fresh system as root without adding a user. The tests
// run as root; without root they skip these checks.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// True when this process may become nobody (it runs as root and the account exists).
bool canRunAsNobody();
// The numeric user id of nobody (65534 when it cannot be looked up).
unsigned nobodyUid();

// Runs body in a forked child that has become nobody; body's result (0..255) is the child's exit
// status, which this returns; -1 when the child could not be made or did not become nobody.
// body runs in a copy of this process: it must not wait for this process's other threads.
int runAsNobody(const std::function<int()>& body, int timeoutMs = 60000);

// The second ordinary account (no passwd entry; its HOME is whatever the test gives it).
constexpr unsigned kSecondUid = 64100;

// A process of another account: forked, become uid:gid (no supplementary groups), then body runs
// in it (it may exec a program; its result is the exit status). Killed when the object goes.
class AccountProcess {
 public:
  AccountProcess(unsigned uid, unsigned gid, const std::function<int()>& body);
  ~AccountProcess();
  AccountProcess(const AccountProcess&) = delete;
  AccountProcess& operator=(const AccountProcess&) = delete;
  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // Its exit status once it ended within timeoutMs; -1 when it still runs, was killed or did not
  // become the account.
  int wait(int timeoutMs);
  bool running();
  void kill();

 private:
  int pid_ = -1;
  int status_ = -1;
};

// Runs body as uid:gid and waits for it as runAsNobody does.
int runAsAccount(unsigned uid, unsigned gid, const std::function<int()>& body, int timeoutMs = 60000);

// Opens every ancestor folder of path to everyone for search (o+x), as a machine folder outside
// a private temporary folder would be: the temporary folders the tests make are 0700.
void letEveryoneReach(const std::string& path);

}  // namespace testsupport
