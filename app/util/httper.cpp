#include "app/util/httper.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

HttpResult Httper::fetch(const QString& url, int timeoutMs, const std::atomic<bool>* cancel) {
  HttpResult result;
  if (!QCoreApplication::instance()) {
    // No event loop runs without the application (a check thread still working when the program
    // ends): neither the answer nor the deadline would ever end the wait.
    result.networkError = true;
    result.errorText = QStringLiteral("no application");
    return result;
  }
  // Names under the reserved top-level domain "invalid" never resolve: no lookup is sent for them
  // (an installation whose update server is not set checks such a name).
  const QUrl target(url, QUrl::TolerantMode);
  const QString host = target.host().toLower();
  if (host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"))) {
    result.networkError = true;
    result.errorText = QStringLiteral("host %1 not found").arg(host);
    return result;
  }
  QNetworkAccessManager manager;
  QEventLoop loop;
  QNetworkReply* reply = manager.get(QNetworkRequest(target));
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    result.timedOut = true;
    loop.quit();
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (cancel && cancel->load()) {
      result.cancelled = true;
      loop.quit();
    }
  });
  if (!reply->isFinished()) {
    if (timeoutMs > 0) deadline.start(timeoutMs);
    if (cancel) poll.start(50);
    loop.exec();
  }
  if (!reply->isFinished()) {
    // Aborting finishes the reply; its error then says "cancelled", so the flags above decide.
    reply->abort();
    result.errorText = result.timedOut ? QStringLiteral("no answer in time") : QStringLiteral("stopped");
    return result;
  }
  result.timedOut = result.cancelled = false;
  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError) {
    result.errorText = reply->errorString();
    // An HTTP error status comes with its body; a failed connection has no status.
    result.networkError = result.status == 0;
  }
  result.body = reply->readAll();
  return result;
}

QString Httper::get(const QString& url) { return QString::fromUtf8(fetch(url).body); }
