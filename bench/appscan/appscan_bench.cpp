// The application list's scan per number of shortcuts (all in the user's Start menu), today's
// against the old one (before_scan.h), with three kinds of targets:
//   shared    C:\Program Files\Application Suite 0001\app.exe  (one short-name group of n folders)
//   distinct  C:\Program Files\0001 Tool Suite\tool.exe        (n groups of one)
//   short83   C:\Apps\APP00001.EXE                              (8.3 names in one folder)
// and, on the application list dialog's road, the GUI thread's time: the call that asks for the
// list (AppHelper::whenBuilt) and the longest gap between the event loop's 1 ms ticks while the
// list is built, measured in a process of its own (the helper is built once per process).
//
//   build/bin/appscan_bench [--before-limit SECONDS]   (old scan skipped above that, default 15)
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/resources/resources.h"
#include "app/services/apphelper.h"
#include "bench/appscan/before_scan.h"
#include "bench/support/median.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/paths.h"
#include "platform/shelllink.h"

namespace {

const char kPrograms[] = "C:\\Users\\bench\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string target(const std::string& kind, int i) {
  char buf[128];
  if (kind == "shared")
    std::snprintf(buf, sizeof buf, "C:\\Program Files\\Application Suite %04d\\app.exe", i);
  else if (kind == "distinct")
    std::snprintf(buf, sizeof buf, "C:\\Program Files\\%04d Tool Suite\\tool.exe", i);
  else
    std::snprintf(buf, sizeof buf, "C:\\Apps\\APP%05d.EXE", i);
  return buf;
}

// A machine of its own with n programs and their shortcuts.
std::string makeMachine(const std::string& kind, int n) {
  char dir[] = "/tmp/appscan-bench-XXXXXX";
  if (!::mkdtemp(dir)) std::abort();
  platform::setMachineDir(dir);
  platform::initMachine(dir);
  const std::string links = platform::linuxPath(kPrograms);
  platform::makeFolders(links);
  for (int i = 0; i < n; ++i) {
    platform::ShellLink link;
    link.path = target(kind, i);
    std::string file = platform::linuxPath(link.path);
    platform::makeFolders(file.substr(0, file.rfind('/')));
    std::ofstream(file) << "x";
    platform::writeShellLink(links + "/Program " + std::to_string(i) + ".lnk", link);
  }
  return dir;
}

// Median seconds of f over rounds (one round when a round takes over a second).
template <typename F>
double timed(F f) {
  std::vector<double> rounds;
  for (int r = 0; r < 5; ++r) {
    double t0 = now();
    f();
    rounds.push_back(now() - t0);
    if (rounds.back() > 1.0) break;
  }
  return benchsupport::median(rounds);
}

// In a process of its own: the GUI thread's part while the list is built for a receiver.
int guiRun(int argc, char** argv) {
  QApplication app(argc, argv);
  QObject receiver;
  QElapsedTimer tick;
  double longest = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart() / 1000.0); });
  timer.start(1);
  tick.start();
  int count = -1;
  double t0 = now(), arrived = 0;
  AppHelper::whenBuilt(&receiver, [&](AppHelper* h) {
    arrived = now();
    count = h->shortcutApps().size();
    app.quit();
  });
  double call = now() - t0;
  app.exec();
  AppHelper::waitPreload();
  std::printf("%.6f %.6f %.6f %d\n", call, longest, arrived - t0, count);
  return 0;
}

struct Gui {
  double call = -1, longest = -1, arrived = -1;
  int count = -1;
};

Gui guiFigures(const char* self) {
  std::string cmd = std::string(self) + " --gui 2>/dev/null";
  Gui g;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    if (std::fscanf(p, "%lf %lf %lf %d", &g.call, &g.longest, &g.arrived, &g.count) != 4) g = Gui();
    ::pclose(p);
  }
  return g;
}

double load1() {
  double l = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &l) != 1) l = 0;
    std::fclose(f);
  }
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("TESSALY_USER", "bench", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc > 1 && std::string(argv[1]) == "--gui") return guiRun(argc, argv);
  double beforeLimit = 15;
  if (argc > 2 && std::string(argv[1]) == "--before-limit") beforeLimit = std::atof(argv[2]);
  QApplication app(argc, argv);
  initTessalyResources();
  std::printf("load at start %.2f\n", load1());
  std::printf(
      "| kind | shortcuts | before ms | after ms | before/after | GUI: call ms | GUI: longest stall ms | list "
      "came ms |\n|---|---|---|---|---|---|---|---|\n");
  for (const std::string kind : {"shared", "distinct", "short83"}) {
    bool skipBefore = false;
    for (int n : {10, 30, 100, 200, 300, 500, 1000, 2000}) {
      const std::string dir = makeMachine(kind, n);
      int found = -1;
      double after = timed([&] {
        AppHelper helper(nullptr);
        found = helper.shortcutApps().size();
      });
      if (found != n) std::fprintf(stderr, "%s %d: after found %d\n", kind.c_str(), n, found);
      double before = -1;
      if (!skipBefore) {
        before = timed([&] {
          QList<AppRecord> apps;
          beforescan::scanAppFolder(QString::fromLatin1(kPrograms), true, &apps);
          found = apps.size();
        });
        if (found != n) std::fprintf(stderr, "%s %d: before found %d\n", kind.c_str(), n, found);
        if (before > beforeLimit / 4) skipBefore = true;  // the next size takes over 4 times as long
      }
      ::setenv("TESSALY_MACHINE", dir.c_str(), 1);
      Gui g = guiFigures(argv[0]);
      char beforeText[32] = "-", ratio[32] = "-";
      if (before >= 0) {
        std::snprintf(beforeText, sizeof beforeText, "%.1f", before * 1000);
        std::snprintf(ratio, sizeof ratio, "%.0fx", before / after);
      }
      std::printf("| %s | %d | %s | %.1f | %s | %.3f | %.1f | %.1f |\n", kind.c_str(), n, beforeText, after * 1000,
                  ratio, g.call * 1000, g.longest * 1000, g.arrived * 1000);
      std::fflush(stdout);
      std::string rm = "rm -rf '" + dir + "'";
      if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
  }
  std::printf("load at end %.2f\n", load1());
  return 0;
}
