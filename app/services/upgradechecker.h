// UpgradeChecker: the daily update check. Once per day of the year it sends a short report about
// the installation (the current user's createdOn and the module identifier), enciphered with the
// report key (app/util/cryptohelpers.h) and Base64-encoded, to the update server as
// "<update-check address>?deviceId=<report>", on a thread of its own. When the JSON reply names a
// version other than the program's own and the ignored one, the release note is fetched from the
// reply's noteUrl and the version map is handed to the new-version callback on that thread.
#pragma once

#include <QDate>
#include <QMap>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SettingsStore;

// "verNo", "releaseDate", "note" (the release note itself) and "downloadUrl".
using VersionInfo = QMap<QString, QString>;
using NewVersionCallback = std::function<void(VersionInfo)>;

// How one check ended.
enum class UpgradeCheckOutcome {
  Reported,        // the callback got the version map
  ReminderOff,     // a new version, but config/checkUpgrade is off: nothing handed on
  SameVersion,     // the reply names the program's own version
  IgnoredVersion,  // the reply names config/ignoreVerNo
  NoVersion,       // the reply is not a JSON object with a text "verNo"
  UnusableReply,   // 10 characters or fewer, or not beginning with "{"
  TooLarge,        // longer than Httper::kMaxBodyBytes (1 MiB): given up without reading on
  HttpError,       // the server answered with a status other than 2xx
  NoConnection,    // no answer: refused, unknown host, network down
  TimedOut,        // the server did not answer in time
  Stopped,         // shutdown() stopped the request
};
const char* outcomeName(UpgradeCheckOutcome outcome);

class UpgradeChecker {
 public:
  // The one checker of the program, made on first use and never freed; its running check is
  // stopped and joined at exit.
  static UpgradeChecker* instance();

  UpgradeChecker();
  ~UpgradeChecker();  // shutdown()
  UpgradeChecker(const UpgradeChecker&) = delete;
  UpgradeChecker& operator=(const UpgradeChecker&) = delete;

  // The callback that checkDaily() passes on (the control centre registers it). It is called on
  // the check's thread and should only post work to the GUI thread.
  void setNewVersionCallback(NewVersionCallback callback);
  // The settings store (SettingsStore::instance() when null or not set).
  void setSettings(SettingsStore* settings);
  // Where the report's members come from: createdOn of the current user's database row and the
  // module identifier. Defaults: DbHelper::instance()->currentUser() and
  // FingerPrintService::instance()->getDeviceUid().
  void setReportSources(std::function<std::string()> createdOn, std::function<std::string()> deviceUid);
  // How long each of the two requests may take (Httper::kDefaultTimeoutMs by default).
  void setTimeoutMs(int ms);
  // Today's date (QDate::currentDate() by default).
  void setTodayHook(std::function<QDate()> today);
  // Told the outcome of every check, on the check's thread, after the callback.
  void setOutcomeHook(std::function<void(UpgradeCheckOutcome)> hook);

  // Starts a check unless config/lc already holds today's day of the year, and stores today's day
  // in config/lc at once. True when a check was started.
  bool checkDaily();
  // Starts a check on a thread of its own with the callback.
  void startCheckThread(NewVersionCallback callback);
  // The check thread's body: check(callback); always 0.
  int runCheck(NewVersionCallback callback);
  // One check on the calling thread.
  UpgradeCheckOutcome check(const NewVersionCallback& callback);

  // The report: compact JSON {"d":<createdOn>,"uid":<module identifier>}.
  std::string buildReport();
  // The report enciphered with signingKeyPem() and Base64-encoded (URL-safe, "=" kept); empty
  // when the key cannot be used.
  QString deviceIdParameter();
  QString requestUrl();

  // Waits until no check thread runs; false on time-out.
  bool waitIdle(int timeoutMs);
  // Stops the running checks (a request in flight is given up) and joins their threads; no check
  // starts after it.
  void shutdown();

 private:
  struct Worker {
    std::thread thread;
    bool done = false;
  };
  SettingsStore* settings();
  void reapFinished();  // under lock_

  std::mutex lock_;
  std::condition_variable idle_;
  NewVersionCallback callback_;
  SettingsStore* settings_ = nullptr;
  std::function<std::string()> createdOn_, deviceUid_;
  std::function<QDate()> today_;
  std::function<void(UpgradeCheckOutcome)> outcomeHook_;
  int timeoutMs_;
  std::atomic<bool> stopping_{false};
  std::vector<std::shared_ptr<Worker>> workers_;
};
