// Another local account for the tests of what it may and may not touch: a child process with the
// rights of `nobody` (its user and group, no supplementary groups). The tests run as root; without
// root they skip these checks.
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

// Opens every ancestor folder of path to everyone for search (o+x), as a machine folder outside
// a private temporary folder would be: the temporary folders the tests make are 0700.
void letEveryoneReach(const std::string& path);

}  // namespace testsupport
