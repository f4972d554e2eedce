#include "app/services/upgradechecker.h"

#include <QByteArray>
#include <QDebug>
#include <QUrl>

#include <chrono>
#include <cstdlib>

#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "app/services/settingsstore.h"
#include "app/util/appconstants.h"
#include "app/util/cryptohelpers.h"
#include "app/util/httper.h"
#include "app/util/jsonobject.h"

namespace {

// A text member of the reply; missing or not a text counts as empty.
QString textMember(const JsonObject& reply, const char* name) {
  std::string value;
  return reply.Get(name, value) ? QString::fromStdString(value) : QString();
}

// Addresses from the reply are fetched or opened later, so only web addresses are taken.
bool isWebAddress(const QString& text) {
  QUrl url(text, QUrl::TolerantMode);
  QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

UpgradeCheckOutcome failureOf(const HttpResult& r) {
  if (r.cancelled) return UpgradeCheckOutcome::Stopped;
  if (r.timedOut) return UpgradeCheckOutcome::TimedOut;
  if (r.tooLarge) return UpgradeCheckOutcome::TooLarge;
  if (r.networkError || r.status == 0) return UpgradeCheckOutcome::NoConnection;
  return UpgradeCheckOutcome::HttpError;
}

}  // namespace

const char* outcomeName(UpgradeCheckOutcome outcome) {
  switch (outcome) {
    case UpgradeCheckOutcome::Reported:
      return "reported";
    case UpgradeCheckOutcome::ReminderOff:
      return "reminder off";
    case UpgradeCheckOutcome::SameVersion:
      return "same version";
    case UpgradeCheckOutcome::IgnoredVersion:
      return "ignored version";
    case UpgradeCheckOutcome::NoVersion:
      return "no version in the reply";
    case UpgradeCheckOutcome::UnusableReply:
      return "unusable reply";
    case UpgradeCheckOutcome::TooLarge:
      return "reply too large";
    case UpgradeCheckOutcome::HttpError:
      return "HTTP error";
    case UpgradeCheckOutcome::NoConnection:
      return "no connection";
    case UpgradeCheckOutcome::TimedOut:
      return "timed out";
    case UpgradeCheckOutcome::Stopped:
      return "stopped";
  }
  return "?";
}

UpgradeChecker* UpgradeChecker::instance() {
  static UpgradeChecker* checker = [] {
    auto* c = new UpgradeChecker();
    std::atexit([] { UpgradeChecker::instance()->shutdown(); });
    return c;
  }();
  return checker;
}

UpgradeChecker::UpgradeChecker() : timeoutMs_(Httper::kDefaultTimeoutMs) {}

UpgradeChecker::~UpgradeChecker() { shutdown(); }

void UpgradeChecker::setNewVersionCallback(NewVersionCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  callback_ = std::move(callback);
}

void UpgradeChecker::setSettings(SettingsStore* settings) {
  std::lock_guard<std::mutex> guard(lock_);
  settings_ = settings;
}

void UpgradeChecker::setReportSources(std::function<std::string()> createdOn, std::function<std::string()> deviceUid) {
  std::lock_guard<std::mutex> guard(lock_);
  createdOn_ = std::move(createdOn);
  deviceUid_ = std::move(deviceUid);
}

void UpgradeChecker::setTimeoutMs(int ms) {
  std::lock_guard<std::mutex> guard(lock_);
  timeoutMs_ = ms;
}

void UpgradeChecker::setTodayHook(std::function<QDate()> today) {
  std::lock_guard<std::mutex> guard(lock_);
  today_ = std::move(today);
}

void UpgradeChecker::setOutcomeHook(std::function<void(UpgradeCheckOutcome)> hook) {
  std::lock_guard<std::mutex> guard(lock_);
  outcomeHook_ = std::move(hook);
}

SettingsStore* UpgradeChecker::settings() {
  std::lock_guard<std::mutex> guard(lock_);
  return settings_ ? settings_ : SettingsStore::instance();
}

bool UpgradeChecker::checkDaily() {
  std::function<QDate()> today;
  NewVersionCallback callback;
  {
    std::lock_guard<std::mutex> guard(lock_);
    today = today_;
    callback = callback_;
  }
  int day = (today ? today() : QDate::currentDate()).dayOfYear();
  SettingsStore* store = settings();
  if (day == store->lastCheckDay()) return false;
  // Recorded before the check: a failed check is not repeated before another day.
  store->setLastCheckDay(day);
  startCheckThread(std::move(callback));
  return true;
}

void UpgradeChecker::reapFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void UpgradeChecker::startCheckThread(NewVersionCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  if (stopping_.load()) return;
  reapFinished();
  auto worker = std::make_shared<Worker>();
  workers_.push_back(worker);
  worker->thread = std::thread([this, worker, callback = std::move(callback)] {
    runCheck(callback);
    std::lock_guard<std::mutex> done(lock_);
    worker->done = true;
    idle_.notify_all();
  });
}

int UpgradeChecker::runCheck(NewVersionCallback callback) {
  UpgradeCheckOutcome outcome = check(callback);
  qDebug() << "update check:" << outcomeName(outcome);
  std::function<void(UpgradeCheckOutcome)> hook;
  {
    std::lock_guard<std::mutex> guard(lock_);
    hook = outcomeHook_;
  }
  if (hook) hook(outcome);
  return 0;
}

std::string UpgradeChecker::buildReport() {
  std::function<std::string()> createdOn, deviceUid;
  {
    std::lock_guard<std::mutex> guard(lock_);
    createdOn = createdOn_;
    deviceUid = deviceUid_;
  }
  JsonObject report;
  report.Add("d", createdOn ? createdOn() : DbHelper::instance()->currentUser().createdOn);
  report.Add("uid", deviceUid ? deviceUid() : FingerPrintService::instance()->getDeviceUid());
  return report.ToString();
}

QString UpgradeChecker::deviceIdParameter() {
  std::string block = rsaPrivateKeyOperation(buildReport(), signingKeyPem());
  return QString::fromLatin1(
      QByteArray(block.data(), static_cast<int>(block.size())).toBase64(QByteArray::Base64UrlEncoding));
}

QString UpgradeChecker::requestUrl() { return updateCheckUrl() + QStringLiteral("?deviceId=") + deviceIdParameter(); }

UpgradeCheckOutcome UpgradeChecker::check(const NewVersionCallback& callback) {
  int timeoutMs;
  {
    std::lock_guard<std::mutex> guard(lock_);
    timeoutMs = timeoutMs_;
  }
  HttpResult answer = Httper::fetch(requestUrl(), timeoutMs, &stopping_);
  if (!answer.ok()) return failureOf(answer);

  QString text = QString::fromUtf8(answer.body);
  if (text.size() <= 10 || !text.startsWith('{')) return UpgradeCheckOutcome::UnusableReply;
  JsonObject reply;
  if (!reply.Parse(text.toStdString()) || reply.IsArray()) return UpgradeCheckOutcome::NoVersion;

  VersionInfo info;
  info.insert("verNo", textMember(reply, "verNo"));
  info.insert("releaseDate", textMember(reply, "releaseDate"));
  // A reply without a version names no version to offer, whatever the ignored one is.
  if (info.value("verNo").isEmpty()) return UpgradeCheckOutcome::NoVersion;
  if (info.value("verNo").compare(appVersionNumber(), Qt::CaseInsensitive) == 0)
    return UpgradeCheckOutcome::SameVersion;
  SettingsStore* store = settings();
  if (info.value("verNo").compare(store->ignoreVerNo(), Qt::CaseInsensitive) == 0)
    return UpgradeCheckOutcome::IgnoredVersion;

  QString noteUrl = textMember(reply, "noteUrl");
  QString note;
  if (isWebAddress(noteUrl)) {
    HttpResult noteAnswer = Httper::fetch(noteUrl, timeoutMs, &stopping_);
    if (noteAnswer.cancelled) return UpgradeCheckOutcome::Stopped;
    // A failed note request leaves the note empty; an error page is no release note.
    if (noteAnswer.ok()) note = QString::fromUtf8(noteAnswer.body);
  }
  info.insert("note", note);
  QString downloadUrl = textMember(reply, "downloadUrl");
  info.insert("downloadUrl", isWebAddress(downloadUrl) ? downloadUrl : QString());

  if (!store->checkUpgrade()) return UpgradeCheckOutcome::ReminderOff;
  if (callback) callback(info);
  return UpgradeCheckOutcome::Reported;
}

bool UpgradeChecker::waitIdle(int timeoutMs) {
  std::unique_lock<std::mutex> guard(lock_);
  return idle_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] {
    for (const auto& w : workers_)
      if (!w->done) return false;
    return true;
  });
}

void UpgradeChecker::shutdown() {
  stopping_.store(true);
  std::vector<std::shared_ptr<Worker>> workers;
  {
    std::lock_guard<std::mutex> guard(lock_);
    workers.swap(workers_);
  }
  for (auto& w : workers)
    if (w->thread.joinable() && w->thread.get_id() != std::this_thread::get_id())
      w->thread.join();
    else if (w->thread.joinable())
      w->thread.detach();
}
