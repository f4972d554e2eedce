// A bounded wait for a condition on the GUI thread of a Qt test: the thread's events are processed
// in short slices meanwhile, so queued signals and timers reach the windows under test.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <functional>

namespace testsupport {

// The bound for what a window's worker does on the module (an enrolment's steps, an identification).
constexpr int kWorkerWaitMs = 15000;

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

}  // namespace testsupport
