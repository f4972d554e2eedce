#include "app/services/fingerprintservice.h"

#include <QDebug>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

#include "app/services/accounthelper.h"
#include "app/services/dbhelper.h"
#include "platform/clock.h"

const char* const kDeviceMutexName = "Global\\kova_velorin_metux";

namespace {

// The SDK init string: empty, so the module password is 4 zero bytes.
const char kSdkInitString[] = "";

constexpr const char* kFailedUid = "FAILED";
// Identifiers the program gives to modules that have none: this prefix and 16 hex digits.
constexpr const char* kOwnUidPrefix = "TSLY";

FingerPrintService* g_instance = nullptr;

// A module without an identifier is never the machine's, not even where the database records none.
bool sameModule(const std::string& uid, const std::string& dbUid) { return !uid.empty() && uid == dbUid; }

void shutdownInstance() {
  if (g_instance) g_instance->shutdown();
}

}  // namespace

// ---- instance, names and pages ----

FingerPrintService* FingerPrintService::instance() {
  static FingerPrintService* service = [] {
    g_instance = new FingerPrintService();
    std::atexit(shutdownInstance);
    return g_instance;
  }();
  return service;
}

FingerPrintService::FingerPrintService(DbHelper* db) : QObject(nullptr), db_(db), deviceMutex_(kDeviceMutexName) {
  canceller_ = std::thread(&FingerPrintService::cancelLoop, this);
}

FingerPrintService::~FingerPrintService() { shutdown(); }

DbHelper* FingerPrintService::database() { return db_ ? db_ : DbHelper::instance(); }

QString FingerPrintService::fingerName(int hand, int finger) {
  QString name;
  if (hand == kLeftHand)
    name += QObject::tr("左手");
  else if (hand == kRightHand)
    name += QObject::tr("右手");
  switch (finger) {
    case 1:
      name += QObject::tr("拇指");
      break;
    case 2:
      name += QObject::tr("食指");
      break;
    case 3:
      name += QObject::tr("中指");
      break;
    case 4:
      name += QObject::tr("无名指");
      break;
    case 5:
      name += QObject::tr("尾指");
      break;
    default:
      break;
  }
  return name;
}

int FingerPrintService::templateIdOf(int userIndex, int hand, int finger) {
  return encodeTemplatePage(userIndex, hand, finger);
}

TemplateLocation FingerPrintService::decodeTemplateId(int page) { return decodeTemplatePage(page); }

// ---- module ----

int FingerPrintService::init() {
  DeviceHold hold(*this);
  return KOVA_Initialize(kSdkInitString, static_cast<int>(std::strlen(kSdkInitString)));
}

void FingerPrintService::setDeviceUid(const std::string& uid) {
  std::lock_guard<std::mutex> guard(uidLock_);
  m_deviceUid = uid;
}

std::string FingerPrintService::cachedDeviceUid() const {
  std::lock_guard<std::mutex> guard(uidLock_);
  return m_deviceUid;
}

bool FingerPrintService::readModuleInfo() {
  DeviceHold hold(*this);
  char buffer[56];
  std::memset(buffer, 0, sizeof buffer);
  int length = 20;
  int r = KOVA_GetModuleUID(buffer, &length);
  platform::sleepMs(100);
  if (r != KOVA_OK) {
    setDeviceUid(kFailedUid);
    return false;
  }
  setDeviceUid(std::string(buffer, strnlen(buffer, sizeof buffer)));
  int count = 0;
  r = KOVA_GetEnrollCount(&count);
  platform::sleepMs(100);
  if (r != KOVA_OK) return false;
  m_enrollCount.store(count);
  return true;
}

void FingerPrintService::updateEnrollCount() {
  DeviceHold hold(*this);
  int count = 0;
  int r = KOVA_GetEnrollCount(&count);
  platform::sleepMs(100);
  if (r == KOVA_OK) {
    qDebug() << "new count:" << count;
    m_enrollCount.store(count);
  }
}

std::string FingerPrintService::getDeviceUid() {
  std::string uid = cachedDeviceUid();
  if (uid.empty() || uid == kFailedUid) {
    // A worker that owns the module runs the module check itself; waiting for it here could
    // block the caller until a finger is placed.
    bool workerOwnsModule = deviceMutex_.heldInProcess() && !deviceMutex_.ownedByCurrentThread();
    if (!workerOwnsModule) deviceDetect();
  }
  return cachedDeviceUid();
}

void FingerPrintService::hideAllDialogs() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(hookLock_);
    hook = hideAllDialogs_;
  }
  if (hook) hook();
}

WaitDeviceCallback FingerPrintService::deviceDialogCallback() const {
  std::lock_guard<std::mutex> guard(const_cast<std::mutex&>(hookLock_));
  return deviceDialogCallback_;
}

void FingerPrintService::setHideAllDialogsHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(hookLock_);
  hideAllDialogs_ = std::move(hook);
}

void FingerPrintService::setDeviceDialogCallback(WaitDeviceCallback cb) {
  std::lock_guard<std::mutex> guard(hookLock_);
  deviceDialogCallback_ = cb;
}

bool FingerPrintService::deviceDetect() {
  DeviceHold hold(*this);
  int r = KOVA_Initialize(kSdkInitString, static_cast<int>(std::strlen(kSdkInitString)));
  platform::sleepMs(100);
  if (r != KOVA_OK) {
    qDebug() << "检测不到设备";
    bool expected = false;
    if (waitingForModule_.compare_exchange_strong(expected, true)) {
      pauseForDialog();
      hideAllDialogs();
      startWaitDevice(deviceDialogCallback());
    }
    return false;
  }
  readModuleInfo();
  std::string dbUid = database()->deviceUid();
  std::string uid = cachedDeviceUid();
  qDebug() << "1.2 dbUid:" << QString::fromStdString(dbUid) << ", deviceUId:" << QString::fromStdString(uid);
  if (!sameModule(uid, dbUid)) {
    qDebug() << "检测到新设备";
    pauseForDialog();
    hideAllDialogs();
    emit s_showDeviceDetectDlg(QPoint(), QStringLiteral("frameNewDev"));
  } else if (moduleTemplateCount() != m_enrollCount.load()) {
    pauseForDialog();
    hideAllDialogs();
    if (WaitDeviceCallback cb = deviceDialogCallback()) cb(kDeviceCountDiffers);
  }
  return true;
}

bool FingerPrintService::deleteTemplate(long page) {
  pause();
  bool ok = false;
  {
    DeviceHold hold(*this);
    qDebug() << "deleteTemplate WaitForSingleObject sucess";
    if (KOVA_DeleteTemplate(static_cast<int>(page)) == KOVA_OK) {
      updateEnrollCount();
      ok = true;
    }
  }
  platform::sleepMs(100);
  resume();
  return ok;
}

bool FingerPrintService::readModuleTemplate(int page, std::vector<unsigned char>* bytes) {
  constexpr int kTemplateBufferBytes = 900;
  std::vector<unsigned char> buffer(kTemplateBufferBytes, 0);
  unsigned char* storage = buffer.data();
  int length = kTemplateBufferBytes;
  if (KOVA_ReadTemplate(page, &storage, &length) != KOVA_OK || length <= 0 || length > kTemplateBufferBytes)
    return false;
  buffer.resize(static_cast<size_t>(length));
  bytes->swap(buffer);
  return true;
}

bool FingerPrintService::verifyFinger(int page, const std::string& sid, int hand, int finger) {
  Finger stored = database()->templateOf(sid, hand, finger);
  if (stored.handNo == -1 || stored.fpTemp.empty()) return false;
  DeviceHold hold(*this);
  int r = KOVA_VerifyWithTemplate(page, reinterpret_cast<const unsigned char*>(stored.fpTemp.data()),
                                  static_cast<int>(stored.fpTemp.size()));
  platform::sleepMs(100);
  return r == KOVA_OK;
}

std::vector<FingerPrintService::ModuleTemplate> FingerPrintService::moduleTemplates() {
  std::vector<ModuleTemplate> list;
  for (Finger& f : database()->allFingerprints()) {
    int page = templateIdOf(f.userIndex, f.handNo, f.fingerNo);
    if (page < 0 || page >= KOVA_PAGE_COUNT || f.fingerNo < kThumb || f.fingerNo > kLittleFinger) continue;
    list.push_back({page, std::move(f.fpTemp)});
  }
  return list;
}

int FingerPrintService::moduleTemplateCount() { return database()->moduleFingerprintCount(); }

bool FingerPrintService::rewritePause(unsigned ms, const std::atomic<bool>* stop) {
  std::unique_lock<std::mutex> guard(lock_);
  return !changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return stopping_ || (stop && stop->load()); });
}

void FingerPrintService::wakeRewrite() {
  { std::lock_guard<std::mutex> guard(lock_); }
  changed_.notify_all();
}

bool FingerPrintService::writeStoredTemplates(const RewriteProgress& progress, const std::atomic<bool>* stop) {
  DeviceHold hold(*this);
  bool ok = KOVA_ClearAllTemplate() == KOVA_OK;
  const std::vector<ModuleTemplate> templates = moduleTemplates();
  const int total = static_cast<int>(templates.size());
  if (ok && progress) progress(0, total);
  ok = ok && rewritePause(2000, stop);
  int written = 0;
  for (const ModuleTemplate& t : templates) {
    if (!ok || !rewritePause(200, stop)) {
      ok = false;
      break;
    }
    ok = KOVA_WriteTemplate(t.page, reinterpret_cast<const unsigned char*>(t.bytes.data()),
                            static_cast<int>(t.bytes.size())) == KOVA_OK;
    if (ok && progress) progress(++written, total);
  }
  m_enrollCount.store(-1);
  updateEnrollCount();
  // Every template written and nothing else on the module.
  return ok && m_enrollCount.load() == static_cast<int>(templates.size());
}

std::string FingerPrintService::giveModuleAnIdentifier() {
  // 20 characters: all of them come back through the identifier read.
  unsigned char random[8] = {};
  std::random_device device;
  for (unsigned char& b : random) b = static_cast<unsigned char>(device() & 0xFF);
  static const char hex[] = "0123456789ABCDEF";
  std::string uid = kOwnUidPrefix;
  for (unsigned char b : random) {
    uid.push_back(hex[b >> 4]);
    uid.push_back(hex[b & 0xF]);
  }
  if (KOVA_WriteModuleUID(uid.data(), static_cast<int>(uid.size())) != KOVA_OK) return std::string();
  platform::sleepMs(100);
  setDeviceUid(std::string());
  readModuleInfo();
  return cachedDeviceUid() == uid ? uid : std::string();
}

bool FingerPrintService::syncTemplatesToModule(const RewriteProgress& progress, const std::atomic<bool>* stop) {
  DeviceHold hold(*this);
  // A blank identifier is read again here, not through the module check (which would report the
  // blank module as a new one once more); a failed read goes through the module check.
  std::string uid = cachedDeviceUid();
  if (uid.empty()) {
    readModuleInfo();
    uid = cachedDeviceUid();
  }
  if (uid == kFailedUid) uid = getDeviceUid();
  // An identifier that could not be read cannot be recorded: the module would be taken for a
  // new one again at the next check.
  if (uid == kFailedUid) return false;
  if (uid.empty()) {
    // A module without an identifier gets one of ours, so that it can be told from others.
    uid = giveModuleAnIdentifier();
    if (uid.empty()) return false;
    qDebug() << "the module had no identifier; it is now" << QString::fromStdString(uid);
  }
  // The identifier is recorded last: a take-over cut short leaves the module a new one for the
  // next check, never an empty module under the machine's identifier.
  if (!writeStoredTemplates(progress, stop)) return false;
  database()->replaceDeviceUid(uid);
  return database()->deviceUid() == uid;
}

bool FingerPrintService::rewriteTemplatesToModule() { return writeStoredTemplates(); }

// ---- mode word, pause and resume ----

bool FingerPrintService::alive(uint64_t gen, int mode) const {
  return generation_.load() == gen && mode_.load() == mode;
}

void FingerPrintService::setIdle() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    mode_.store(kModeIdle);
  }
  changed_.notify_all();
}

void FingerPrintService::cancel(void*) {
  qDebug() << "Cancel called";
  KOVA_Cancel();
}

void FingerPrintService::stop() {
  if (mode_.load() != kModeIdle) {
    setIdle();
    cancel();
  }
}

void FingerPrintService::restartWorker(int mode) {
  switch (mode) {
    case kModeAppIdentify:
      startStartAppIdentify(m_startAppCallback.load());
      break;
    case kModeLoginIdentify:
      startLoginIdentify(m_loginCallback.load());
      break;
    case kModeEnroll:
      startEnroll(m_enrollCallback.load());
      break;
    case kModeWaitDevice:
      startWaitDevice(m_waitDeviceCallback.load());
      break;
    default:
      break;
  }
}

void FingerPrintService::pause() {
  std::lock_guard<std::mutex> guard(pauseLock_);
  int mode = mode_.load();
  if (mode == kModeIdle) return;
  m_savedMode = mode;
  if (mode != kModeWaitDevice) m_dialogSavedMode = mode;
  setIdle();
  KOVA_Cancel();
  m_paused = true;
  m_resumed = false;
}

void FingerPrintService::resume() {
  std::lock_guard<std::mutex> guard(pauseLock_);
  if (m_resumed) return;
  if (m_savedMode == kModeWaitDevice) qDebug() << "resuming waitDevice thread";
  restartWorker(m_savedMode);
  m_paused = false;
  m_resumed = true;
}

void FingerPrintService::pauseForDialog() {
  std::lock_guard<std::mutex> guard(pauseLock_);
  int mode = mode_.load();
  if (mode == kModeIdle) return;
  // While a dialog pause is pending the wait-device worker runs for that dialog: the mode it
  // replaced stays the one to give back (a module check the worker runs itself must not leave the
  // dialog nothing to resume).
  const bool pending = m_dialogPaused && !m_dialogResumed;
  if (mode != kModeWaitDevice || !pending) m_dialogSavedMode = mode;
  setIdle();
  KOVA_Cancel();
  m_dialogPaused = true;
  m_dialogResumed = false;
}

void FingerPrintService::resumeForDialog() {
  std::lock_guard<std::mutex> guard(pauseLock_);
  if (m_dialogResumed) return;
  // The dialog's own wait for a module is not given back.
  if (m_dialogSavedMode != kModeWaitDevice) restartWorker(m_dialogSavedMode);
  m_dialogPaused = false;
  m_dialogResumed = true;
}

// ---- start operations and threads ----

void FingerPrintService::startLoginIdentify(IdentifyCallback cb) {
  m_loginCallback.store(cb);
  launch(kModeLoginIdentify, &FingerPrintService::runLoginIdentify);
}

void FingerPrintService::startStartAppIdentify(IdentifyCallback cb) {
  m_startAppCallback.store(cb);
  launch(kModeAppIdentify, &FingerPrintService::runStartAppIdentify);
}

void FingerPrintService::startEnroll(EnrollCallback cb) {
  m_enrollCallback.store(cb);
  launch(kModeEnroll, &FingerPrintService::runEnroll);
}

void FingerPrintService::startWaitDevice(WaitDeviceCallback cb) {
  m_waitDeviceCallback.store(cb);
  launch(kModeWaitDevice, &FingerPrintService::runWaitDevice);
  cancel();
}

void FingerPrintService::launch(int mode, void (FingerPrintService::*routine)(uint64_t)) {
  uint64_t gen;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return;
    gen = generation_.load() + 1;
    generation_.store(gen);
    mode_.store(mode);
    if (mode == kModeWaitDevice) waitDeviceGen_ = gen;
  }
  // A worker of an earlier start still waiting for a finger is now stale: the cancel thread
  // ends its wait, so it neither keeps the module nor takes the next finger.
  changed_.notify_all();

  std::lock_guard<std::mutex> guard(workersLock_);
  for (auto it = workers_.begin(); it != workers_.end();) {
    if ((*it)->done.load() && (*it)->thread.get_id() != std::this_thread::get_id()) {
      (*it)->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  auto worker = std::make_unique<Worker>();
  Worker* w = worker.get();
  w->thread = std::thread([this, routine, gen, w] {
    (this->*routine)(gen);
    w->done.store(true);
  });
  workers_.push_back(std::move(worker));
}

void FingerPrintService::shutdown() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    mode_.store(kModeIdle);
    generation_.store(generation_.load() + 1);
  }
  changed_.notify_all();
  KOVA_Cancel();
  for (;;) {
    std::unique_ptr<Worker> worker;
    {
      std::lock_guard<std::mutex> guard(workersLock_);
      for (auto it = workers_.begin(); it != workers_.end(); ++it) {
        if ((*it)->thread.get_id() == std::this_thread::get_id()) continue;
        worker = std::move(*it);
        workers_.erase(it);
        break;
      }
    }
    if (!worker) break;
    if (worker->thread.joinable()) worker->thread.join();
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    quit_ = true;
  }
  changed_.notify_all();
  if (canceller_.joinable() && canceller_.get_id() != std::this_thread::get_id()) canceller_.join();
}

void FingerPrintService::cancelLoop() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!quit_) {
    bool stale = sdkWaitGen_ != 0 && !alive(sdkWaitGen_, sdkWaitMode_);
    if (stale) {
      KOVA_Cancel();
      changed_.wait_for(guard, std::chrono::milliseconds(10));
    } else {
      changed_.wait(guard);
    }
  }
}

bool FingerPrintService::acquireDevice(uint64_t gen, int mode) {
  while (alive(gen, mode)) {
    platform::WaitResult r = deviceMutex_.wait(100);
    if (platform::owns(r)) {
      if (alive(gen, mode)) return true;
      deviceMutex_.release();
      return false;
    }
    if (r == platform::WaitResult::Failed) pauseFor(gen, mode, 100);
  }
  return false;
}

void FingerPrintService::pauseFor(uint64_t gen, int mode, unsigned ms) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return !alive(gen, mode); });
}

int FingerPrintService::identify(uint64_t gen, int mode, int* page) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!alive(gen, mode)) return KOVA_CANCELLED;
    sdkWaitGen_ = gen;
    sdkWaitMode_ = mode;
  }
  changed_.notify_all();
  int r = KOVA_Identify(page);
  {
    std::lock_guard<std::mutex> guard(lock_);
    sdkWaitGen_ = 0;
  }
  return r;
}

int FingerPrintService::changeTemplate(uint64_t gen, int page, EnrollCallback cb) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!alive(gen, kModeEnroll)) return KOVA_CANCELLED;
    sdkWaitGen_ = gen;
    sdkWaitMode_ = kModeEnroll;
  }
  changed_.notify_all();
  int r = KOVA_ChangeTemplate(page, cb);
  {
    std::lock_guard<std::mutex> guard(lock_);
    sdkWaitGen_ = 0;
  }
  return r;
}

// ---- workers ----

int FingerPrintService::loginAttempt(uint64_t gen) {
  IdentifyCallback cb = m_loginCallback.load();
  if (cb) cb(kIdentifyStarts, 0);
  int page = -1;
  int r = identify(gen, kModeLoginIdentify, &page);
  if (!alive(gen, kModeLoginIdentify)) return 0;
  if (r == KOVA_OK) {
    if (cb) cb(kIdentifyMatched, 0);
    TemplateLocation loc = decodeTemplateId(page);
    UserRecord user = database()->userBySid(userSidString());
    if (!user.sid.empty() && user.userIndex == loc.userIndex && verifyFinger(page, user.sid, loc.hand, loc.finger)) {
      if (cb) cb(loc.hand, loc.finger);
      return kIdentifiedCurrentUser;
    }
    if (cb) cb(kIdentifyFailed, 0);
    return 0;
  }
  if (r == KOVA_COMM_FAILED) {
    deviceDetect();
    return r;
  }
  if (r == KOVA_INVALID_IMAGE) {
    platform::sleepMs(1000);
    return r;
  }
  if (cb) cb(kIdentifyFailed, 0);
  return r;
}

void FingerPrintService::runLoginIdentify(uint64_t gen) {
  if (!acquireDevice(gen, kModeLoginIdentify)) return;
  if (deviceDetect()) qDebug() << "登录初始化指纹仪完毕";
  while (alive(gen, kModeLoginIdentify)) {
    qDebug() << "登录识别任务开始";
    if (loginAttempt(gen) == kIdentifiedCurrentUser) {
      qDebug() << "登陆指纹线程，识别成功";
      break;
    }
    pauseFor(gen, kModeLoginIdentify, 200);
  }
  deviceMutex_.release();
  qDebug() << "登陆指纹线程结束@@@@@@";
}

int FingerPrintService::appAttempt(uint64_t gen) {
  IdentifyCallback cb = m_startAppCallback.load();
  if (cb) cb(kIdentifyStarts, 0);
  int page = -1;
  int r = identify(gen, kModeAppIdentify, &page);
  if (!alive(gen, kModeAppIdentify)) return 0;
  if (r == KOVA_OK) {
    if (cb) cb(kIdentifyMatched, 0);
    TemplateLocation loc = decodeTemplateId(page);
    UserRecord user = database()->userBySid(userSidString());
    if (!user.sid.empty() && user.userIndex == loc.userIndex) {
      if (cb) cb(loc.hand, loc.finger);
      return kIdentifiedCurrentUser;
    }
    return 0;
  }
  if (r == KOVA_COMM_FAILED) {
    deviceDetect();
    return r;
  }
  if (r == KOVA_CANCELLED) return r;
  if (r == KOVA_INVALID_IMAGE) {
    platform::sleepMs(1000);
    return r;
  }
  if (cb) cb(kIdentifyFailed, 0);
  pauseFor(gen, kModeAppIdentify, 500);
  return r;
}

void FingerPrintService::runStartAppIdentify(uint64_t gen) {
  if (!acquireDevice(gen, kModeAppIdentify)) return;
  if (deviceDetect()) qDebug() << "启动App线程初始化指纹仪完毕";
  while (alive(gen, kModeAppIdentify)) {
    appAttempt(gen);
    pauseFor(gen, kModeAppIdentify, 500);
  }
  deviceMutex_.release();
  qDebug() << "App指纹线程结束@@@@@@";
}

void FingerPrintService::runEnroll(uint64_t gen) {
  if (!acquireDevice(gen, kModeEnroll)) return;
  qDebug() << "1、WaitForSingleObject ok";
  if (deviceDetect()) qDebug() << "登记指纹线程初始化指纹仪完毕";
  // The module check paused the enrolment (no module, another module, a rewrite for the dialog):
  // no page is touched, least of all on a module the user has not taken into use.
  if (!alive(gen, kModeEnroll) || !moduleIsTheMachines()) {
    deviceMutex_.release();
    qDebug() << "登记指纹线程结束@@@@@@";
    return;
  }
  const int page = m_curEnrollingId.load();
  qDebug() << "2、m_curEnrollingId:" << page;
  KOVA_DeleteTemplate(page);
  platform::sleepMs(100);
  bool stored = false;
  while (alive(gen, kModeEnroll)) {
    qDebug() << "3、enter KOVA_ChangeTemplate";
    EnrollCallback cb = m_enrollCallback.load();
    int r = changeTemplate(gen, page, cb);
    qDebug() << "4、KOVA_ChangeTemplate return:" << r;
    if (r == KOVA_OK) stored = true;
    if (!alive(gen, kModeEnroll)) break;
    if (r == KOVA_OK) {
      if (cb) cb(KOVA_EVENT_STORED, KOVA_NO_VALUE);
      break;
    }
    if (r == KOVA_COMM_FAILED) {
      deviceDetect();
      if (!alive(gen, kModeEnroll)) break;
    } else if (r == KOVA_CANCELLED) {
      break;
    } else if (r == KOVA_RESET_FAILED) {
      KOVA_DeleteTemplate(page);
    }
    platform::sleepMs(100);
  }
  reconcileEnrolledPage(page, stored);
  deviceMutex_.release();
  qDebug() << "登记指纹线程结束@@@@@@";
}

// The enrolment deleted the page before it began; afterwards the module must hold on that page
// what the database holds for the finger: the new template when the enrolment was saved, the
// earlier one when it was cancelled, failed or its save failed, nothing when the database has
// none. Only the machine's module is touched (the module may have been swapped meanwhile).
void FingerPrintService::reconcileEnrolledPage(int page, bool stored) {
  if (!moduleIsTheMachines()) return;
  TemplateLocation loc = decodeTemplateId(page);
  UserRecord user = database()->userByIndex(loc.userIndex);
  Finger kept;
  kept.handNo = -1;
  if (!user.sid.empty()) kept = database()->templateOf(user.sid, loc.hand, loc.finger);
  bool inDatabase = kept.handNo != -1 && !kept.fpTemp.empty();
  if (stored && !inDatabase) {
    KOVA_DeleteTemplate(page);
    updateEnrollCount();
    return;
  }
  if (!inDatabase) return;
  if (stored) {
    // The module stored a new template; when the database did not take it, the page goes back
    // to the database's one.
    std::vector<unsigned char> onModule;
    if (readModuleTemplate(page, &onModule) && onModule.size() == kept.fpTemp.size() &&
        std::memcmp(onModule.data(), kept.fpTemp.data(), kept.fpTemp.size()) == 0)
      return;
    qDebug() << "the enrolled template was not saved; the page gets the stored one back";
  }
  KOVA_WriteTemplate(page, reinterpret_cast<const unsigned char*>(kept.fpTemp.data()),
                     static_cast<int>(kept.fpTemp.size()));
  updateEnrollCount();
}

bool FingerPrintService::moduleIsTheMachines() {
  std::string uid = cachedDeviceUid();
  return !uid.empty() && uid != kFailedUid && uid == database()->deviceUid();
}

void FingerPrintService::runWaitDevice(uint64_t gen) {
  // The flag belongs to the latest wait-device start: an earlier, stale one neither raises it
  // after its successor has cleared it nor clears it under its successor.
  auto clearFlag = [&] {
    std::lock_guard<std::mutex> guard(lock_);
    if (waitDeviceGen_ == gen) waitingForModule_.store(false);
  };
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (alive(gen, kModeWaitDevice)) waitingForModule_.store(true);
  }
  qDebug() << " runWaitDevice WaitForSingleObject";
  if (!acquireDevice(gen, kModeWaitDevice)) {
    clearFlag();
    return;
  }
  qDebug() << " runWaitDevice got WaitForSingleObject";
  bool first = true;
  while (alive(gen, kModeWaitDevice)) {
    WaitDeviceCallback cb = m_waitDeviceCallback.load();
    int r = KOVA_Initialize(kSdkInitString, static_cast<int>(std::strlen(kSdkInitString)));
    if (r == KOVA_OK) {
      platform::sleepMs(100);
      qDebug() << "检测设备成功";
      readModuleInfo();
      std::string uid = getDeviceUid();
      std::string dbUid = database()->deviceUid();
      if (!sameModule(uid, dbUid)) {
        qDebug() << "检测到新设备";
        if (cb) cb(kDeviceOther);
      } else {
        qDebug() << "uid.compare(dbUid) == 0";
        int type = moduleTemplateCount() == m_enrollCount.load() ? kDeviceBack : kDeviceCountDiffers;
        if (cb) cb(type);
      }
      break;
    }
    if (first) {
      qDebug() << "noDeviceShowDlg true, waitDeviceCallback(3)";
      first = false;
      if (cb) cb(kDeviceMissingFirst);
    } else if (cb) {
      cb(kDeviceMissingAgain);
    }
    qDebug() << "等待指纹设备";
    pauseFor(gen, kModeWaitDevice, 2000);
  }
  clearFlag();
  deviceMutex_.release();
}
