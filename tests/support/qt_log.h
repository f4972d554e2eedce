// The Qt debug log of a test: every message collected while a LogCapture lives.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    previous_ = qInstallMessageHandler(&LogCapture::handler);
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  static QStringList& lines() {
    static QStringList l;
    return l;
  }

 private:
  static void handler(QtMsgType, const QMessageLogContext&, const QString& msg) { lines() << msg; }
  QtMessageHandler previous_ = nullptr;
};

}  // namespace testsupport
