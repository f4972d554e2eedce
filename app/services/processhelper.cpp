#include "app/services/processhelper.h"

#include <QGuiApplication>
#include <QWindow>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/processes.h"

namespace {

constexpr unsigned kErrorAccessDenied = 5;
constexpr unsigned kErrorInvalidWindowHandle = 1400;

void endTree(uint32_t pid) {
  platform::runCommandLine(QStringLiteral("taskkill /F /PID %1 /T").arg(pid).toStdString());
}

}  // namespace

void ProcessHelper::killScreenSaver() {
  const std::vector<platform::ProcessEntry> snapshot = platform::processSnapshot();
  for (const platform::ProcessEntry& p : snapshot) {
    if (QString::fromStdString(p.exeFile).endsWith(QLatin1String(".scr"), Qt::CaseInsensitive)) {
      endTree(p.pid);
      return;
    }
  }
}

unsigned ProcessHelper::windowProcessPath(quintptr window, QString& text) {
  bool ours = false;
  if (window != 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    for (QWindow* w : QGuiApplication::allWindows())
      if (w->handle() && static_cast<quintptr>(w->winId()) == window) ours = true;
  }
  if (!ours) return kErrorInvalidWindowHandle;
  QString path = QString::fromStdString(platform::processImagePath(static_cast<uint32_t>(::getpid())));
  if (path.isEmpty()) return kErrorAccessDenied;
  text += path.left(260);
  return 0;
}

void ProcessHelper::killProcessByName(const QString& name) {
  const std::string wanted = name.toStdString();
  for (const platform::ProcessEntry& p : platform::processSnapshot()) {
    if (p.exeFile == wanted) {
      endTree(p.pid);
      return;
    }
  }
}
