// Small helpers of the tip tests: the Qt debug log and waits on the GUI thread.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTest>
#include <functional>

#include "tests/support/qt_log.h"

namespace tipstest {

// Processes events until done() holds or timeoutMs passed; returns done().
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs) QTest::qWait(10);
  return done();
}

}  // namespace tipstest

#include <QTranslator>

namespace tipstest {

// Translates every text of one context to "EN:" + its source text.
class PrefixTranslator : public QTranslator {
 public:
  explicit PrefixTranslator(const char* context) : context_(context) {}
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override {
    if (context_ != context || !sourceText || !*sourceText) return QString();
    return QStringLiteral("EN:") + QString::fromUtf8(sourceText);
  }

 private:
  QByteArray context_;
};

}  // namespace tipstest
