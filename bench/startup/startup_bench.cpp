// The desktop program's start, from exec to its first window's first painted frame, beside a
// minimal Qt widgets program that shows one window with the same fonts on the same Qt platform
// (startup_minimal), and the resident memory of both at that moment.
//
// Both run on a fresh installed machine of their own (tessaly-machine install, an account
// "alice" as the session's user) with the simulated module on USB, under QT_QPA_PLATFORM=offscreen
// unless the platform is given in the environment. The runs alternate (which program goes first
// changes every round); the figures are medians. The first frame counts as painted when the
// program's debug line "frame painted: " arrives on the pipe of its standard error (both programs
// write it with app/main/framepaintlog.h, after the frame was painted and flushed); the time of
// the "window shown: " line (the Show event) is given beside it. kdfcount.so is preloaded into
// both and reports every PBKDF2 key derivation, and the program writes a line when it derives the
// database key itself, so the benchmark also tells how many times the key was derived on the way.
//
//   build/bin/startup_bench [--rounds N] [--trace] [--tessaly PATH] [--before PATH] [--preload LIB]
//
// --tessaly measures another build of the program in place of build/bin/Tessaly; --before adds
// another build (an older one, say) to the rotation, measured beside the first.
// --trace prints every line each program wrote before its first window, with the milliseconds since
// exec at which it arrived. --preload adds LIB to what is preloaded into every program (with
// --trace, bench/pictures' qfilelog.so lists the pictures a first window loads).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/services/dbhelper.h"
#include "platform/accounts.h"
#include "platform/paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"

namespace {

double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// A "VmXxx:   1234 kB" field of /proc/<pid>/status, in KiB (-1 when missing).
long statusKiB(const std::string& status, const char* field) {
  const size_t at = status.find(field);
  if (at == std::string::npos) return -1;
  return std::strtol(status.c_str() + at + std::strlen(field), nullptr, 10);
}

struct Run {
  bool shown = false;        // the first frame painted
  double firstWindowMs = 0;  // exec to the "frame painted" line
  double showEventMs = 0;    // exec to the "window shown" line
  long hwmKiB = -1, rssKiB = -1;
  int kdfCount = 0;                                   // derivations before the first window
  double kdfMs = 0;                                   // their time
  std::string window;                                 // the class named in the line
  std::vector<std::pair<double, std::string>> lines;  // what came before, with its arrival time
};

// Starts program with standard output and error on one pipe, reads it until the first window's
// line (or timeoutMs), takes the resident memory, then ends the process.
Run runOnce(const std::string& program, const std::string& preload, int timeoutMs = 30000) {
  Run run;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;
  const double start = nowMs();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::setpgid(0, 0);
    if (!preload.empty()) ::setenv("LD_PRELOAD", preload.c_str(), 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return run;
  }
  std::string pending;
  char buf[4096];
  while (!run.shown) {
    const double left = timeoutMs - (nowMs() - start);
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    const double at = nowMs() - start;
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      run.lines.emplace_back(at, line);
      // The database key's derivation has the key's rounds (64000); the two-round derivation
      // right after it is the same opening's HMAC key.
      const size_t kdf = line.find("kdf: ");
      const size_t rounds = line.find("rounds=");
      const bool own = line.find("database key: ") != std::string::npos;
      if (own || (kdf != std::string::npos && rounds != std::string::npos &&
                  std::strtol(line.c_str() + rounds + 7, nullptr, 10) >= 1000)) {
        ++run.kdfCount;
        const size_t sp = line.rfind(' ', line.size() - 4);
        run.kdfMs += std::strtod(line.c_str() + sp + 1, nullptr);
      }
      if (run.showEventMs == 0 && line.find("window shown: ") != std::string::npos) run.showEventMs = at;
      const size_t mark = line.find("frame painted: ");
      if (mark != std::string::npos && !run.shown) {
        run.shown = true;
        run.firstWindowMs = at;
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::stringstream s;
        s << in.rdbuf();
        run.hwmKiB = statusKiB(s.str(), "VmHWM:");
        run.rssKiB = statusKiB(s.str(), "VmRSS:");
        const size_t from = mark + std::strlen("frame painted: ");
        run.window = line.substr(from, line.find(' ', from) - from);
        break;
      }
    }
  }
  ::kill(-pid, SIGKILL);
  while (::read(fds[0], buf, sizeof buf) > 0) {
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return run;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Series {
  std::vector<double> ms, shownMs, hwm, rss, kdf, kdfMs;
  std::string window;
  int failed = 0;
  void add(const Run& r) {
    if (!r.shown) {
      ++failed;
      return;
    }
    ms.push_back(r.firstWindowMs);
    shownMs.push_back(r.showEventMs);
    hwm.push_back(static_cast<double>(r.hwmKiB));
    rss.push_back(static_cast<double>(r.rssKiB));
    kdf.push_back(r.kdfCount);
    kdfMs.push_back(r.kdfMs);
    window = r.window;
  }
};

void printTrace(const char* name, const Run& r) {
  std::printf("--- %s (%s)\n", name, r.shown ? r.window.c_str() : "no window");
  for (const auto& l : r.lines) std::printf("%8.1f ms  %s\n", l.first, l.second.c_str());
}

void printRow(const char* name, const Series& s) {
  std::printf("  %-16s %-20s %9.1f ms %9.1f ms %7.0f KiB %7.0f KiB %4.0f %7.1f ms   %.1f-%.1f ms\n", name,
              s.window.c_str(), median(s.ms), median(s.shownMs), median(s.hwm), median(s.rss), median(s.kdf),
              median(s.kdfMs), s.ms.empty() ? 0 : *std::min_element(s.ms.begin(), s.ms.end()),
              s.ms.empty() ? 0 : *std::max_element(s.ms.begin(), s.ms.end()));
}

void printRatio(const char* name, const Series& s, const Series& anchor) {
  const double mm = median(anchor.ms), mh = median(anchor.hwm), mr = median(anchor.rss);
  const double ms = median(anchor.shownMs);
  std::printf(
      "  %s: first frame %.2fx of the minimal program (goal at most 2.5x), show event %.2fx, VmHWM %.2fx, VmRSS "
      "%.2fx\n",
      name, mm > 0 ? median(s.ms) / mm : 0, ms > 0 ? median(s.shownMs) / ms : 0, mh > 0 ? median(s.hwm) / mh : 0,
      mr > 0 ? median(s.rss) / mr : 0);
}

// One case: rounds of runs of Tessaly, the minimal program (and the other build when given), the
// order turning round by one program every round.
void measure(const char* label, int rounds, bool trace, const std::string& preload, const std::string& tessaly,
             const std::string& before) {
  const std::string minimal = testsupport::toolPath("startup_minimal");
  std::vector<std::string> programs = {tessaly, minimal};
  if (!before.empty()) programs.push_back(before);
  std::vector<Series> series(programs.size());
  // One start of each first: the page cache holds the programs and their libraries.
  for (const std::string& p : programs) runOnce(p, preload);
  const std::string loadBefore = loadAverage();
  for (int i = 0; i < rounds; ++i) {
    for (size_t k = 0; k < programs.size(); ++k) {
      const size_t which = (k + static_cast<size_t>(i)) % programs.size();
      const Run r = runOnce(programs[which], preload);
      series[which].add(r);
      // A run without a window shows what it wrote.
      if ((trace && i == 0) || !r.shown) printTrace(programs[which].c_str(), r);
    }
  }
  const std::string loadAfter = loadAverage();
  std::printf("\n%s: %d rounds, load %s before, %s after\n", label, rounds, loadBefore.c_str(), loadAfter.c_str());
  std::printf("  %-16s %-20s %12s %12s %10s %10s %4s %10s   %s\n", "program", "first window", "exec->frame",
              "exec->shown", "VmHWM", "VmRSS", "kdf", "kdf time", "range");
  printRow("Tessaly", series[0]);
  if (!before.empty()) printRow("Tessaly (other)", series[2]);
  printRow("minimal", series[1]);
  printRatio("Tessaly", series[0], series[1]);
  if (!before.empty()) {
    printRatio("other build", series[2], series[1]);
    std::printf("  Tessaly against the other build: %.2fx\n", median(series[0].ms) / median(series[2].ms));
  }
  for (size_t k = 0; k < programs.size(); ++k)
    if (series[k].failed) std::printf("  %s: %d runs without a window\n", programs[k].c_str(), series[k].failed);
}

bool tool(const std::vector<std::string>& args, const std::string& input = std::string()) {
  std::string out;
  const int rc =
      input.empty()
          ? testsupport::runTool(testsupport::toolPath(args[0]), {args.begin() + 1, args.end()}, &out)
          : testsupport::runToolWithInput(testsupport::toolPath(args[0]), {args.begin() + 1, args.end()}, input, &out);
  if (rc != 0) std::fprintf(stderr, "%s failed (%d): %s\n", args[0].c_str(), rc, out.c_str());
  return rc == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  bool trace = false;
  std::string tessaly = testsupport::toolPath("Tessaly"), before, extraPreload;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--before") && i + 1 < argc) {
      before = argv[++i];
    } else if (!std::strcmp(argv[i], "--tessaly") && i + 1 < argc) {
      tessaly = argv[++i];
    } else if (!std::strcmp(argv[i], "--preload") && i + 1 < argc) {
      extraPreload = argv[++i];
    } else if (!std::strcmp(argv[i], "--trace")) {
      trace = true;
    } else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--trace] [--tessaly PATH] [--before PATH] [--preload LIB]\n",
                   argv[0]);
      return 2;
    }
  }
  if (!::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string preload = std::string(TESSALY_LIB_DIR) + "/kdfcount.so";
  if (!extraPreload.empty()) preload += ":" + extraPreload;

  testsupport::TempMachine machine;
  if (!tool({"tessaly-machine", "install"}) ||
      !tool({"tessaly-machine", "useradd", "alice", "--group", "Administrators"}, "alice-pw\n") ||
      !tool({"tessaly-machine", "session-user", "alice"}))
    return 1;
  ::setenv("TESSALY_USER", "alice", 1);
  testsupport::Modsim sim(machine, testsupport::ModsimLinks().usb());
  if (!sim.start()) {
    std::fprintf(stderr, "modsim: %s\n", sim.error().c_str());
    return 1;
  }
  std::printf("%s beside startup_minimal, platform %s, page cache warm, LD_PRELOAD kdfcount.so in both\n",
              tessaly.c_str(), ::getenv("QT_QPA_PLATFORM"));

  measure("fresh machine, no finger (first-use guide)", rounds, trace, preload, tessaly, before);

  // Alice with one finger: the login window comes first.
  {
    const std::string folder = platform::linuxPath("C:\\Program Files\\KOVATech\\Tessaly");
    DbHelper db(folder + "/data/Velorin.db");
    if (!db.isOpen()) {
      std::fprintf(stderr, "database: %s\n", db.openError().c_str());
      return 1;
    }
    NewUserRecord row;
    row.sid = platform::accountSidString("alice");
    row.account = "alice";
    row.psw = "alice-pw";
    row.isFpLoginOn = 1;
    row.createdOn = "2026-12-31 09:00:00";
    if (!db.insertUser(row)) return 1;
  }
  if (!tool({"tessaly-enrol", "--user", "alice", "--hand", "1", "--finger", "2", "--control", sim.controlPath(),
             "--place", "alice-index"}))
    return 1;
  measure("one finger enrolled (login window)", rounds, trace, preload, tessaly, before);
  return 0;
}
