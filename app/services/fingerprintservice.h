// FingerPrintService: the desktop program's single owner of the fingerprint module. It opens the
// module through touchlink, keeps its identifier and template count, detects a missing or a
// different module, maps a user's finger to its template page, deletes, verifies and rewrites
// templates, and runs at most one worker thread at a time (enrol, login identify, application
// identify, wait for a module), chosen by the mode word.
//
// Threads: every worker holds the device mutex "Global\kova_velorin_metux" for its whole run,
// and every other operation that talks to the module takes it as well (it is recursive, so the
// operations called from a worker or from its callbacks simply nest). A worker ends as soon as
// the mode word or the start generation changes; a worker that is still waiting for a finger then
// has its wait cancelled. The threads are joined by shutdown() (also run by the destructor and,
// for the process-wide instance, at exit).
//
// Windows are reached only through hooks (setHideAllDialogsHook, setDeviceDialogCallback) and
// the signal s_showDeviceDetectDlg, so the service runs without any window.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/services/templatepages.h"
#include "platform/namedmutex.h"
#include "touchlink/touchlink.h"

class DbHelper;

// IdentifyCallback(handOrCode, finger): (kIdentifyStarts, 0), (kIdentifyMatched, 0),
// (kIdentifyFailed, 0), or (hand, finger) when a finger of the current user was identified
// (kLeftHand or kRightHand, finger kThumb .. kLittleFinger).
typedef void (*IdentifyCallback)(int handOrCode, int finger);
enum IdentifyCode : int {
  kIdentifyMatched = -1,  // the module found a matching template page
  kIdentifyFailed = -2,   // the attempt failed
  kIdentifyStarts = -3,   // an attempt starts (before every KOVA_Identify)
};
// WaitDeviceCallback(type), one of WaitDeviceType.
typedef void (*WaitDeviceCallback)(int type);
enum WaitDeviceType : int {
  kDeviceBack = 1,          // the known module is back
  kDeviceOther = 2,         // another module
  kDeviceMissingFirst = 3,  // no module (first poll)
  kDeviceMissingAgain = 4,  // no module (later polls)
  kDeviceCountDiffers = 5,  // the known module, with a template count other than the database's
};

// Values of the mode word.
enum ServiceMode : int {
  kModeEnroll = 0,
  kModeLoginIdentify = 1,
  kModeAppIdentify = 2,
  kModeWaitDevice = 3,
  kModeIdle = 6,
};

// Result of one identify attempt when a finger of the current user was identified.
constexpr int kIdentifiedCurrentUser = -10000;

// The device mutex shared with the credential provider.
extern const char* const kDeviceMutexName;

class FingerPrintService : public QObject {
  Q_OBJECT

 public:
  // The process-wide service on DbHelper::instance(), made on first use and never freed; its
  // threads are stopped and joined at exit (the program should call shutdown() itself first).
  static FingerPrintService* instance();

  // A service of its own (tests, tools) on the given database, DbHelper::instance() when null.
  explicit FingerPrintService(DbHelper* db = nullptr);
  ~FingerPrintService() override;

  // "左手拇指" and so on, translated in the context of QObject; out-of-range parts add nothing.
  static QString fingerName(int hand, int finger);
  // The template page of a finger: slot * 10 + 1 .. slot * 10 + 10 (left little 1 .. left thumb
  // 5, right thumb 6 .. right little 10); -1 for a hand other than 0 and 1. The right little
  // finger of slot 99 would be page 1000, beyond the module's library (0 .. 999): it is kept on
  // page 0, which no other finger uses.
  static int templateIdOf(int userIndex, int hand, int finger);
  // The inverse of templateIdOf (page 0 and page 1000 both give slot 99's right little finger).
  static TemplateLocation decodeTemplateId(int page);

  // KOVA_Initialize with the SDK's init string (empty: password of 4 zero bytes); 0 when it opened.
  int init();
  // Module check: opens the module; on failure starts the wait-device worker (once) with the
  // device dialog's callback and returns false; else reads the module's identifier and count
  // and compares them with the database's (another identifier: s_showDeviceDetectDlg; another
  // count: the device dialog's callback with 5, on this thread); true.
  bool deviceDetect();
  // Reads the identifier ("FAILED" when that fails) and the template count.
  bool readModuleInfo();
  void updateEnrollCount();
  int enrollCount() const { return m_enrollCount.load(); }
  // The identifier, after a module check when it is unknown or "FAILED" (unless a worker owns the
  // module at the moment: it checks the module itself, and the cached value is returned).
  std::string getDeviceUid();
  std::string cachedDeviceUid() const;
  // Takes the module from the running worker, deletes one page, gives the module back.
  bool deleteTemplate(long page);
  // The template on a page of the module (at most 900 bytes); false when it cannot be read. The
  // caller holds the device mutex.
  static bool readModuleTemplate(int page, std::vector<unsigned char>* bytes);
  // The module's page against the template stored in the database for (sid, hand, finger).
  bool verifyFinger(int page, const std::string& sid, int hand, int finger);
  // Takes the attached module into use: clears it, writes every stored template and, when every
  // write succeeded and the module's count matches, records its identifier as the database's
  // (read back). A module without an identifier first gets one of ours ("TSLY" and 16 hex
  // digits). False when any step failed; the database's identifier is then unchanged.
  //
  // progress(written, total) is called on this thread after the module is cleared and after each
  // write. The pauses the module needs (2 s after the clear, 200 ms before each write) end early
  // when *stop turns true (then wakeRewrite) or at shutdown: the take-over then fails as if cut off.
  using RewriteProgress = std::function<void(int written, int total)>;
  bool syncTemplatesToModule(const RewriteProgress& progress = nullptr, const std::atomic<bool>* stop = nullptr);
  // Clears the module and writes every stored template; false when a write failed or the count
  // does not match afterwards.
  bool rewriteTemplatesToModule();
  // A pause of a rewrite (or of its caller); false when it was stopped (*stop true or shutdown).
  bool rewritePause(unsigned ms, const std::atomic<bool>* stop);
  // Wakes a rewrite's pause to look at its stop flag again.
  void wakeRewrite();

  void stop();
  void stopEnroll() { stop(); }
  void cancel(void* unused = nullptr);
  void pause();
  void resume();
  void pauseForDialog();
  void resumeForDialog();

  void startLoginIdentify(IdentifyCallback cb);
  void startStartAppIdentify(IdentifyCallback cb);
  // Set the page first with setCurEnrollingId (templateIdOf of the finger).
  void startEnroll(EnrollCallback cb);
  void startWaitDevice(WaitDeviceCallback cb);

  int serviceMode() const { return mode_.load(); }
  void setCurEnrollingId(int page) { m_curEnrollingId.store(page); }
  int curEnrollingId() const { return m_curEnrollingId.load(); }
  bool waitingForModule() const { return waitingForModule_.load(); }

  // Hooks into the windows. hideAllDialogs: DialogStateMgr::hideAllDialogs (called on the thread
  // that runs the module check, which must only post work to the GUI thread). The device dialog's
  // callback: NewDeviceDialog::waitDeviceCallback.
  void setHideAllDialogsHook(std::function<void()> hook);
  void setDeviceDialogCallback(WaitDeviceCallback cb);

  // Stops the running worker, refuses new ones and joins every thread the service started.
  // Safe to call more than once; a call from a worker thread joins every other thread.
  void shutdown();

  platform::NamedMutex& deviceMutex() { return deviceMutex_; }
  DbHelper* database();

 signals:
  void s_showDeviceDetectDlg(QPoint pos, QString frameName);

 private:
  struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  // Holds the device mutex for a scope (recursive for a worker's own calls).
  class DeviceHold {
   public:
    explicit DeviceHold(FingerPrintService& s) : mutex_(s.deviceMutex_), owned_(platform::owns(mutex_.wait())) {}
    ~DeviceHold() {
      if (owned_) mutex_.release();
    }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

   private:
    platform::NamedMutex& mutex_;
    bool owned_;
  };

  void launch(int mode, void (FingerPrintService::*routine)(uint64_t));
  void setIdle();
  // Starts the worker of mode again with the callback it was last started with (idle: nothing).
  void restartWorker(int mode);
  bool alive(uint64_t gen, int mode) const;
  bool acquireDevice(uint64_t gen, int mode);
  void pauseFor(uint64_t gen, int mode, unsigned ms);
  int identify(uint64_t gen, int mode, int* page);
  int changeTemplate(uint64_t gen, int page, EnrollCallback cb);
  void setDeviceUid(const std::string& uid);
  void hideAllDialogs();
  WaitDeviceCallback deviceDialogCallback() const;
  void cancelLoop();
  void reconcileEnrolledPage(int page, bool stored);
  // The templates a module of this machine holds: every stored template whose owner has a row,
  // on its page (the same rows for the count check and the rewrite).
  struct ModuleTemplate {
    int page;
    std::string bytes;
  };
  std::vector<ModuleTemplate> moduleTemplates();
  int moduleTemplateCount();
  // Clears the module and writes every template; true when each write succeeded and the module's
  // count is the number written.
  bool writeStoredTemplates(const RewriteProgress& progress = nullptr, const std::atomic<bool>* stop = nullptr);
  // Writes an identifier of ours into a module that has none; the identifier, "" on failure.
  std::string giveModuleAnIdentifier();
  // The module last read is the one the database's templates belong to.
  bool moduleIsTheMachines();

  void runLoginIdentify(uint64_t gen);
  void runStartAppIdentify(uint64_t gen);
  void runEnroll(uint64_t gen);
  void runWaitDevice(uint64_t gen);
  int loginAttempt(uint64_t gen);
  int appAttempt(uint64_t gen);

  DbHelper* db_;
  platform::NamedMutex deviceMutex_;

  // The product's own names (m_...) are kept as given.
  std::atomic<int> m_curEnrollingId{0};  // template page of the finger being enrolled
  std::atomic<int> m_enrollCount{-1};    // templates in the module, -1 until read
  mutable std::mutex uidLock_;
  std::string m_deviceUid;  // the module's identifier as last read, "FAILED" when that failed
  // Each worker's callback, kept for a resume.
  std::atomic<EnrollCallback> m_enrollCallback{nullptr};
  std::atomic<IdentifyCallback> m_startAppCallback{nullptr};
  std::atomic<IdentifyCallback> m_loginCallback{nullptr};
  std::atomic<WaitDeviceCallback> m_waitDeviceCallback{nullptr};

  // Pause bookkeeping, under pauseLock_.
  std::mutex pauseLock_;
  int m_savedMode = kModeIdle;  // the mode pause() took away
  bool m_paused = false, m_resumed = false;
  int m_dialogSavedMode = kModeIdle;  // the mode taken away for a device dialog
  bool m_dialogPaused = false, m_dialogResumed = false;

  // The mode word and the start generation: written under lock_ (with changed_ notified),
  // read anywhere. A worker runs while both still hold the values it was started with.
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::atomic<int> mode_{kModeIdle};
  std::atomic<uint64_t> generation_{0};
  uint64_t waitDeviceGen_ = 0;
  // The worker inside a wait for a finger (generation 0: none); the cancel thread repeats
  // KOVA_Cancel while that worker is stale, since a cancel given before the SDK's first capture
  // is lost.
  uint64_t sdkWaitGen_ = 0;
  int sdkWaitMode_ = kModeIdle;
  bool stopping_ = false;
  bool quit_ = false;

  std::atomic<bool> waitingForModule_{false};

  std::mutex hookLock_;
  std::function<void()> hideAllDialogs_;
  WaitDeviceCallback deviceDialogCallback_ = nullptr;

  std::mutex workersLock_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::thread canceller_;
};
