// Httper: a small synchronous HTTP getter for the update check. Each call makes its own network
// access manager and a local event loop on the calling thread (a QCoreApplication must exist in
// the process), so it may run on any thread. The getter itself is the module libtessaly_http.so
// (app/util/http), loaded from the program's folder on the first call: Qt's network library is
// not loaded at the program's start.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>

struct HttpResult {
  int status = 0;          // the HTTP status; 0 when no answer came
  bool timedOut = false;   // no answer within the time allowed
  bool cancelled = false;  // stopped through the cancel flag
  bool networkError = false;
  bool tooLarge = false;  // the body (or its announced length) passed Httper::kMaxBodyBytes: not read on
  QString errorText;
  QByteArray body;  // empty when tooLarge
  // An answer with a 2xx status, no network error and a body within the bound.
  bool ok() const { return !timedOut && !cancelled && !networkError && !tooLarge && status >= 200 && status < 300; }
};

class Httper : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDefaultTimeoutMs = 30000;
  // The most of a body that is read: plenty for the version document and a release note. A longer
  // answer, chunked or not, and one whose Content-Length says more, is given up at once.
  static constexpr qint64 kMaxBodyBytes = 1 << 20;

  // GET of url (tolerant parsing) with default request settings. Gives up after timeoutMs (0 or
  // less: no limit), as soon as *cancel becomes true (checked every 50 ms), or as soon as the
  // body passes kMaxBodyBytes.
  static HttpResult fetch(const QString& url, int timeoutMs = kDefaultTimeoutMs,
                          const std::atomic<bool>* cancel = nullptr);
  // The body of fetch(url) decoded as UTF-8, whatever the status (an error page comes back as
  // it is); empty when no answer came.
  static QString get(const QString& url);

 private:
  Httper() = default;
};
