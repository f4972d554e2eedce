// The desktop program run as a real process on an installed machine (installed_machine.h), its
// standard output and error in a log file, and alice's finger enrolled for it by the enrolment tool.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "app/services/dbhelper.h"
#include "tests/support/installed_machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/support/other_account.h"
#include "tests/support/wait.h"

namespace startuptest {

// One run of the program, its standard output and error in a log file. Started by root, it runs
// as a real user would: as the ordinary Linux user kSecondUid (whom InstalledMachine's logon()
// records for the account), with a home folder of its own beside the log and a UTF-8 locale, as
// a desktop session has (a fresh machine's root has none, and under the C locale the program's
// Chinese window names are not found by name on the X server).
class Tessaly {
 public:
  explicit Tessaly(std::string logPath) : log_(std::move(logPath)) {}
  bool start(const std::string& program, const std::vector<std::string>& args = {}) {
    if (::geteuid() != 0) return child_.start(program, args, log_);
    const unsigned uid = testsupport::kSecondUid;
    const std::string home = log_.substr(0, log_.rfind('/')) + "/home-" + std::to_string(uid);
    if (::mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::chown(home.c_str(), uid, uid) != 0) return false;
    testsupport::letEveryoneReach(program.substr(0, program.rfind('/')));  // a build under /root
    std::vector<std::string> wrapped = {"HOME=" + home,
                                        "LC_ALL=C.UTF-8",
                                        "/usr/bin/setpriv",
                                        "--reuid=" + std::to_string(uid),
                                        "--regid=" + std::to_string(uid),
                                        "--clear-groups",
                                        "--",
                                        program};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return child_.start("/usr/bin/env", wrapped, log_);
  }
  std::string log() const { return testsupport::readFile(log_); }
  bool logs(const std::string& needle, int timeoutMs = 20000) const {
    return testsupport::eventually([&] { return log().find(needle) != std::string::npos; }, timeoutMs);
  }
  int count(const std::string& needle) const { return testsupport::countOf(log(), needle); }
  // The first of the program's windows that was shown ("" when none yet).
  std::string firstWindow() const {
    const std::string text = log();
    const std::string mark = "window shown: ";
    const size_t at = text.find(mark);
    if (at == std::string::npos) return std::string();
    return text.substr(at + mark.size(), text.find(' ', at + mark.size()) - at - mark.size());
  }
  int wait(int timeoutMs) const { return child_.wait(timeoutMs); }
  bool running() const { return child_.running(); }
  void kill() { child_.kill(); }
  int stop(int timeoutMs = 5000) { return child_.stop(timeoutMs); }

 private:
  std::string log_;
  testsupport::ChildProcess child_;
};

// Starts program (a tool of the build) with args as the next of runs, logging into the machine's
// "tessaly-<n>.log".
inline Tessaly& startRun(std::vector<std::unique_ptr<Tessaly>>& runs, testsupport::TempMachine& machine,
                         const std::string& program, const std::vector<std::string>& args) {
  runs.push_back(std::make_unique<Tessaly>(machine.path("tessaly-" + std::to_string(runs.size()) + ".log")));
  EXPECT_TRUE(runs.back()->start(testsupport::toolPath(program), args));
  return *runs.back();
}

// The program's settings beside the database (Velorin.ini, Cred/lang/lang.ini) are the
// administrator's; on a one-user machine its installer gives them to that user, as tools/road.sh
// does: the two files, and the user's group may add (not replace) entries in their sticky folders,
// so that the settings are replaced atomically while the binaries stay the system's.
inline bool giveSettingsTo(const std::string& folder, unsigned uid) {
  if (::geteuid() != 0) return true;
  for (const std::string& d : {folder, folder + "/Cred/lang"}) {
    const std::string file = d + (d == folder ? "/Velorin.ini" : "/lang.ini");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool owned = ::fchown(fd, uid, uid) == 0;
    ::close(fd);
    if (!owned || ::chown(d.c_str(), 0, uid) != 0 || ::chmod(d.c_str(), 01775) != 0) return false;
  }
  return true;
}

// Alice's right index finger, enrolled into the module and the database as the control centre
// would (her row is made first, so the tool asks for no password).
inline void enrolAlice(const std::string& folder, testsupport::Modsim& sim) {
  {
    DbHelper db(folder + "/data/Velorin.db");
    ASSERT_TRUE(db.isOpen()) << db.openError();
    ASSERT_TRUE(testsupport::addUserRow(db, "alice", "alice-pw"));
  }
  std::string out;
  ASSERT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-enrol"),
                                 {"--user", "alice", "--hand", "1", "--finger", "2", "--control", sim.controlPath(),
                                  "--place", "alice-index"},
                                 &out, 60000),
            0)
      << out;
}

}  // namespace startuptest
