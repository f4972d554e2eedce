// The take-over of a new module with 100 stored templates ("是" on the new-device dialog), on the
// real dialog and service against the simulated module, offscreen. While it runs a zero timer on
// the GUI thread notes every gap between its turns: the longest gap is the longest time the window
// could not repaint or answer, against a frame (16.7 ms at 60 Hz). The take-over's own time is set
// beside its pauses (1 s, 2 s after the clear, 200 ms before each write), and the page's progress
// texts are counted.
//
//   build/bin/takeover_bench [--templates N]
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "app/dialogs/newdevicedialog.h"
#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "tests/support/installed_machine.h"
#include "tests/support/qt_wait.h"

namespace {

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

void noCallback(int, int) {}

int run(int templates) {
  testsupport::InstalledMachine m{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
  if (!m.startModule()) return 1;
  std::string tmpl;
  if (!testsupport::enrolFinger(m.sim(), *m.db, "bench-finger", m.aliceSid, m.aliceSlot, 0, 1, &tmpl)) return 1;
  {
    // The other templates: the same bytes on the pages of ten fingers a slot, slots 20 and up.
    testsupport::RawDb raw(m.dbPath);
    for (int i = 1; i < templates; ++i) {
      const int slot = 20 + i / 10, hand = (i % 10) / 5, finger = i % 5 + 1;
      const std::string sid = "S-bench-" + std::to_string(slot);
      if (i % 10 == 1 || i == 1)
        raw.db.exec("insert or ignore into ComputerUser(userIndex, sid, account) values (" + std::to_string(slot) +
                    ", '" + sid + "', 'b')");
      if (!m.db->insertFingerprint(sid, tmpl.data(), static_cast<int>(tmpl.size()), hand, finger)) return 1;
    }
  }
  if (m.db->moduleFingerprintCount() != templates) {
    std::fprintf(stderr, "stored %d templates, not %d\n", m.db->moduleFingerprintCount(), templates);
    return 1;
  }
  if (!m.sim().ok("uid MOD-B")) return 1;

  FingerPrintService service(m.db.get());
  NewDeviceDialog dialog(nullptr, &service);
  dialog.attachToService();
  service.startStartAppIdentify(noCallback);
  auto* use = dialog.findChild<QPushButton*>(QStringLiteral("btnUseNewDev"));
  auto* count = dialog.findChild<QLabel*>(QStringLiteral("labelProgress_frameInitDev"));
  if (!testsupport::waitUntil([&] { return dialog.isVisible() && use->isVisible(); }, 20000) ||
      !testsupport::waitUntil([&] { return !service.deviceMutex().heldInProcess(); }, 20000)) {
    std::fprintf(stderr, "the new module was not offered\n");
    return 1;
  }

  const std::string loadBefore = loadAverage();
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0, turns = 0;
  std::set<QString> texts;
  QTimer ticker;
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
    ++turns;
    texts.insert(count->text());
  });
  last = clock.nsecsElapsed();
  ticker.start();
  use->click();
  const qint64 clicked = clock.nsecsElapsed();
  testsupport::waitUntil([&] { return !dialog.takingOver(); }, 600000);
  const qint64 ended = clock.nsecsElapsed();
  ticker.stop();
  texts.erase(QString());

  const double pausesMs = 1000 + 2000 + 200.0 * templates + 1000 + 600;  // with the outcome page's
  const double totalMs = static_cast<double>(ended) / 1e6;
  std::printf("take-over of %d templates, load %s before, %s after\n", templates, loadBefore.c_str(),
              loadAverage().c_str());
  std::printf("  outcome: %s, module identifier recorded %s, module holds %d\n",
              m.db->deviceUid() == "MOD-B" ? "taken over" : "failed", m.db->deviceUid().c_str(),
              testsupport::moduleCount());
  std::printf("  click returned after %.2f ms (the GUI thread's part of the click)\n",
              static_cast<double>(clicked) / 1e6);
  std::printf("  take-over to its last page %.0f ms against %.0f ms of pauses: %.3fx\n", totalMs, pausesMs,
              totalMs / pausesMs);
  std::printf("  GUI thread: %lld turns, longest gap %.2f ms = %.2f of a 16.7 ms frame\n",
              static_cast<long long>(turns), static_cast<double>(longest) / 1e6,
              static_cast<double>(longest) / 1e6 / (1000.0 / 60));
  std::printf("  progress texts shown: %zu of %d (\"0 / %d\" .. \"%d / %d\")\n", texts.size(), templates + 1, templates,
              templates, templates);
  service.shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int templates = 100;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--templates") && i + 1 < argc) {
      templates = std::max(1, std::min(1000, std::atoi(argv[++i])));
    } else {
      std::fprintf(stderr, "usage: %s [--templates N]\n", argv[0]);
      return 2;
    }
  }
  if (!::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return run(templates);
}
