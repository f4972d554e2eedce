// The Qt debug log of a test: every message collected while a LogCapture lives, from any thread
// (the windows' workers log too).
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace testsupport {

class LogCapture {
 public:
  LogCapture() {
    clear();
    previous_ = qInstallMessageHandler(&LogCapture::handler);
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages so far (a copy: a worker may be logging meanwhile).
  static QStringList lines() {
    std::lock_guard<std::mutex> guard(lock());
    return store();
  }
  // The same messages as "file:line function: message", where the call recorded them.
  static QStringList placedLines() {
    std::lock_guard<std::mutex> guard(lock());
    return placed();
  }
  static void clear() {
    std::lock_guard<std::mutex> guard(lock());
    store().clear();
    placed().clear();
  }

 private:
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static QStringList& store() {
    static QStringList l;
    return l;
  }
  static QStringList& placed() {
    static QStringList l;
    return l;
  }
  static void handler(QtMsgType, const QMessageLogContext& context, const QString& msg) {
    std::lock_guard<std::mutex> guard(lock());
    store() << msg;
    placed() << QStringLiteral("%1:%2 %3: %4")
                    .arg(QString::fromUtf8(context.file ? context.file : "unknown"))
                    .arg(context.line)
                    .arg(QString::fromUtf8(context.function ? context.function : "unknown"), msg);
  }
  QtMessageHandler previous_ = nullptr;
};

}  // namespace testsupport
