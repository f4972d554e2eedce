// IdentifyTipFlow: what the control centre's identify callback does with each event of the
// application identify thread, as far as the identify tip is concerned. It writes the tip's
// globals (identifytipsdialog.h) before it asks for a page, starts the finger's applications, and
// holds the identify thread while the tip shows its result. Runs on the identify worker thread and
// touches no widget: a page is asked for through `request`, which emits the control centre's
// queued signal.
#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "app/services/apphelper.h"

class IdentifyTipFlow {
 public:
  // Asks the tip for a page (an empty name hides it).
  std::function<void(const QString& frameName)> request;
  // The applications tied to a finger of the current user; by default from the settings store
  // for the database's current user, with their icons.
  std::function<QList<AppRecord>(int hand, int finger)> fingerApps;
  // Starts the finger's applications and returns their number; by default
  // ControlCenterBO::startApp.
  std::function<int(int hand, int finger)> startApps;
  // Holds the calling thread; by default QThread::msleep.
  std::function<void(int ms)> sleepMs;

  // An event of the identify thread: -1 a finger is on the module, -2 no match or a failed
  // attempt, -3 a new attempt starts, otherwise the matched hand (0 or 1) and finger (1..5).
  void onIdentifyResult(int handOrCode, int finger);

  // How long the opening page stays after n applications were started.
  static int openingPauseMs(int started);
  // The wait for "暂时不关联": steps of 100 ms, at most 50.
  static constexpr int kSkipPollMs = 100;
  static constexpr int kSkipPollSteps = 50;
};
