// The update check's HTTP getter, built as a module of its own (libtessaly_http.so) that
// Httper::fetch loads on its first call: the program's start does not load Qt's network library
// and the Kerberos libraries under it.
#include "app/util/http/httpfetch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {
constexpr qint64 kReadAheadBytes = 64 << 10;
}  // namespace

extern "C" __attribute__((visibility("default"))) void tessalyHttpFetch(const QString& url, int timeoutMs,
                                                                        const std::atomic<bool>* cancel,
                                                                        HttpResult* out) {
  HttpResult& result = *out;
  // Names under the reserved top-level domain "invalid" never resolve: no lookup is sent for them
  // (an installation whose update server is not set checks such a name).
  const QUrl target(url, QUrl::TolerantMode);
  const QString host = target.host().toLower();
  if (host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"))) {
    result.networkError = true;
    result.errorText = QStringLiteral("host %1 not found").arg(host);
    return;
  }
  QNetworkAccessManager manager;
  QEventLoop loop;
  QNetworkReply* reply = manager.get(QNetworkRequest(target));
  // Qt then takes no more from the connection than this ahead of what was read here.
  reply->setReadBufferSize(kReadAheadBytes);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // The body is taken as it comes, so that no more than the bound is ever held.
  auto tooLarge = [&] {
    result.tooLarge = true;
    loop.quit();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > Httper::kMaxBodyBytes) tooLarge();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    if (result.tooLarge) return;
    result.body.append(reply->read(Httper::kMaxBodyBytes + 1 - result.body.size()));
    if (result.body.size() > Httper::kMaxBodyBytes) tooLarge();
  });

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
  if (!result.tooLarge && reply->isFinished()) {
    result.body.append(reply->read(Httper::kMaxBodyBytes + 1 - result.body.size()));
    if (result.body.size() > Httper::kMaxBodyBytes || reply->bytesAvailable() > 0) result.tooLarge = true;
  }
  if (result.tooLarge) {
    reply->abort();
    result.body.clear();
    result.timedOut = result.cancelled = false;
    result.errorText = QStringLiteral("the answer is larger than %1 bytes").arg(Httper::kMaxBodyBytes);
    return;
  }
  if (!reply->isFinished()) {
    // Aborting finishes the reply; its error then says "cancelled", so the flags above decide.
    reply->abort();
    result.errorText = result.timedOut ? QStringLiteral("no answer in time") : QStringLiteral("stopped");
    return;
  }
  result.timedOut = result.cancelled = false;
  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError) {
    result.errorText = reply->errorString();
    // An HTTP error status comes with its body; a failed connection has no status.
    result.networkError = result.status == 0;
  }
}
