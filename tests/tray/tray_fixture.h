// Helpers of the tray and session tests: a stand-in login window with the slots the shell calls,
// and a wait that keeps the GUI thread's event loop running.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

#include "app/kit/basedialog.h"

#include "tests/support/qt_wait.h"

namespace traytest {

// Records showSelf and flashShow as the login window and the control centre receive them.
class RecordingDialog : public BaseDialog {
  Q_OBJECT

 public:
  QStringList shownPages;
  int flashes = 0;

 public slots:
  void showSelf(QPoint, QString frameName) {
    shownPages << frameName;
    show();
  }
  void flashShow() { ++flashes; }
};

}  // namespace traytest
