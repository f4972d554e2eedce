// ProcessHelper: small, stateless work on the machine's processes (platform/processes.h).
#pragma once

#include <QString>
#include <QtGlobal>

class ProcessHelper {
 public:
  ProcessHelper() = default;

  // Ends the first running process (in snapshot order) whose file name ends with ".scr" in any
  // case, with its child processes ("taskkill /F /PID <pid> /T", waited for). Nothing is run
  // when no screen saver runs.
  void killScreenSaver();
  // Appends the executable path (at most 260 characters) of the process that owns the window
  // to text. window is a window id of this process's Qt windows (QWindow::winId); returns 0, or
  // 1400 (invalid window handle) when no such window exists, 5 when the path cannot be read.
  unsigned windowProcessPath(quintptr window, QString& text);
  // Ends the first running process whose executable file name equals name, the same way.
  void killProcessByName(const QString& name);
};
