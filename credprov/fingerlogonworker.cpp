// FingerLogonWorker: the thread that turns a finger on the module into a Windows logon. It takes
// the sensor from older logon processes, waits for the device mutex, opens the module the
// database knows, and identifies fingers until one belongs to a user whose fingerprint logon is
// on; then it fills tile 0 with that user's name and stored password and makes the logon screen
// re-read the provider for an automatic logon. The banner tells the user each step.
#include "credprov/fingerlogonworker.h"

#include <memory>

#include "credprov/common.h"
#include "credprov/dbhelper.h"
#include "credprov/helpers.h"
#include "credprov/langtexts.h"
#include "credprov/loadtime.h"
#include "credprov/logonworker.h"
#include "credprov/provider.h"
#include "credprov/sensoraccess.h"
#include "credprov/tipbanner.h"
#include "credprov/workercontrol.h"
#include "platform/input.h"
#include "touchlink/touchlink.h"

namespace credprov {

TemplateLocation decodeTemplateId(int page) { return decodeTemplatePage(page); }

std::u16string formatBannerText(const std::u16string& text, const std::u16string& value) {
  std::u16string out = text;
  size_t at = out.find(u"%s");
  if (at != std::u16string::npos) out.replace(at, 2, value);
  if (out.size() > 99) out.resize(99);
  return out;
}

namespace {

using platform::NamedMutex;

void wipe(std::u16string& s) {
  if (!s.empty()) SecureZeroMemory(&s[0], s.size() * sizeof(char16_t));
  s.clear();
}
void wipe(std::string& s) {
  if (!s.empty()) SecureZeroMemory(&s[0], s.size());
  s.clear();
}

void pressEscape() {
  platform::keybd_event(platform::VK_ESCAPE, 0, 0, 0);
  platform::keybd_event(platform::VK_ESCAPE, 0, platform::KEYEVENTF_KEYUP, 0);
}

void clickTopLeft() {
  using namespace platform;
  mouse_event(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE, 10, 10, 0, 0);
  mouse_event(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN, 10, 10, 0, 0);
  mouse_event(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP, 10, 10, 0, 0);
}

// Waits for the device mutex for one round of 20 s. A round that runs out goes on without it:
// no program holding the mutex (another account's included) keeps the logon screen off the
// module for good. The wait gives up early when the worker is stopped or another logon process
// claims the sensor (stopped is set then). True when the mutex is owned.
bool waitForDeviceMutex(NamedMutex& mutex, bool& stopped) {
  stopped = false;
  SensorOwnerBlock& block = SensorOwnerBlock::instance();
  unsigned waited = 0;
  for (;;) {
    platform::WaitResult r = mutex.wait(50);
    if (platform::owns(r)) return true;
    if (r == platform::WaitResult::Failed) {
      // There is no mutex to share (its object cannot be opened): nobody can hold it, and the
      // worker goes on without it, as it always did.
      debugLog("Cred: the device mutex cannot be opened; going on without it");
      return false;
    }
    if (stopRequested() || block.isSuperseded()) {
      stopped = true;
      return false;
    }
    waited += 50;
    if (waited >= kDeviceMutexWaitMs) {
      debugLog("Cred: the device mutex is still held by another program after 20 s; going on without it");
      return false;
    }
  }
}

class Worker {
 public:
  explicit Worker(CFingerprintProvider* provider) : provider_(provider) {}
  ~Worker() {
    access_.stopCancelWatch();
    if (mutexOwned_) deviceMutex().release();
    // Whatever way the thread leaves, no automatic logon is left pending.
    AutoLogonFlag = false;
  }

  int run() {
    // The logon screen's thread waits in the provider's release until this thread has gone, so
    // every step of the start looks at the stop request first: a provider released while its
    // worker starts is not held up by the banner's window or its first paint. (The provider's
    // stop request, not WorkerStopFlag, which the end of the mutex wait clears.)
    if (workerStopRequest().load()) return -1;
    SensorOwnerBlock& block = SensorOwnerBlock::instance();
    block.claim();
    bool stopped = false;
    mutexOwned_ = waitForDeviceMutex(deviceMutex(), stopped);
    bool stopping = workerStopRequest().load();
    WorkerStopFlag = false;
    if (stopped || stopping) return -1;
    if (!provider_ || !provider_->tile(0)) return -1;

    banner_ = std::make_unique<FingerTipWindow>(nullptr, 0);
    if (!waitForBanner()) return -1;
    FingerTipWindow::setText(texts::get(texts::kPrepareDevice));

    if (!access_.open(banner_.get())) {
      // Stopped, or another logon screen claimed the sensor while the module was being opened.
      if (block.isSuperseded()) FingerTipWindow::setText(u"");
      return -1;
    }
    access_.startCancelWatch();
    if (access_.enrollCount() == 0) {
      FingerTipWindow::setText(texts::get(texts::kDeviceNoFingerprint));
      return -1;
    }
    FingerTipWindow::setText(texts::get(texts::kAskForFingerprint));

    int attempts = 0;
    while (attempts < kMaxAttempts) {
      AutoLogonFlag = false;
      if (block.isSuperseded() || stopRequested()) {
        FingerTipWindow::setText(u"");
        break;
      }
      FingerTipWindow::reposition();
      FingerTipWindow::setText(texts::get(texts::kAskForFingerprint));
      int page = -1;
      int result = KOVA_Identify(&page);
      if (result == KOVA_OK) {
        if (onMatch(page)) ++attempts;
      } else if (result == KOVA_COMM_FAILED) {
        debugLog("Cred: ##RT_DEVICE_NOT_FOUND");
        if (block.isSuperseded() || stopRequested()) {
          FingerTipWindow::setText(u"");
          break;
        }
        if (!access_.open(banner_.get())) {
          if (block.isSuperseded()) FingerTipWindow::setText(u"");
          break;
        }
        ++attempts;
      } else if (result == KOVA_CANCELLED) {
        if (block.isSuperseded() || stopRequested()) {
          FingerTipWindow::setText(u"");
          break;
        }
        ++attempts;
      } else {
        // Any other answer, an invalid image (KOVA_INVALID_IMAGE) among them, is one bad press.
        FingerTipWindow::setText(texts::get(texts::kRetryOrAnother));
        pauseUnlessStopped(600);
        ++attempts;
      }
    }
    return 0;
  }

 private:
  // A page matched: true when the attempt counts.
  bool onMatch(int page) {
    FingerTipWindow::setText(texts::get(texts::kLookingFor));
    TemplateLocation loc = decodeTemplateId(page);
    LogonUserRecord user = DbHelper::instance().logonUserByIndex(loc.userIndex);
    bool verified = access_.verify(page, user.sid, loc.hand, loc.finger);
    // The row is anyone's to write: the name shown and logged on with is the one the machine's
    // accounts give its SID, and a row whose account names someone else is not used.
    const std::u16string account = accountNameOfSid(user.sid);
    if (!verified || account.empty() || !equalsIgnoreCase(account, toWide(user.account))) {
      wipe(user.psw);
      FingerTipWindow::setText(texts::get(texts::kNoUser));
      pauseUnlessStopped(1000);
      return true;
    }
    std::u16string password = storedPasswordToWide(user.psw);
    wipe(user.psw);
    if (!user.isFpLoginOn) {
      wipe(password);
      FingerTipWindow::setText(formatBannerText(texts::get(texts::kLogonComputerUnset), account));
      pauseUnlessStopped(10000);
      return false;
    }
    FingerTipWindow::setText(formatBannerText(texts::get(texts::kHelloUser), account));
    CFingerprintCredential* tile = provider_->tile(0);
    if (!tile) {
      wipe(password);
      return true;
    }
    tile->autoLogonOnSelect = 1;
    AutoLogonFlag = true;
    if (tile->SetStringValue(LFI_USERNAME, account.c_str()) == S_OK &&
        tile->SetStringValue(LFI_PASSWORD, password.c_str()) == S_OK) {
      wipe(password);
      pressEscape();
      AutoLogonFlag = true;
      provider_->NotifyCredentialsChanged();
      clickTopLeft();
      if (pauseUnlessStopped(1500)) {
        pressEscape();
        AutoLogonFlag = true;
        provider_->NotifyCredentialsChanged();
        pauseUnlessStopped(2000);
      }
    }
    wipe(password);
    return true;
  }

  // Up to 2000 ms for the banner's window, in short steps; false when the worker is stopped
  // meanwhile.
  static bool waitForBanner() {
    for (unsigned waited = 0; waited < kBannerWaitMs; waited += kBannerStepMs) {
      if (stopRequested()) return false;
      if (FingerTipWindow::waitForWindow(kBannerStepMs)) break;
    }
    return !stopRequested();
  }
  static constexpr unsigned kBannerWaitMs = 2000;
  static constexpr unsigned kBannerStepMs = 1;

  CFingerprintProvider* provider_;
  SensorAccess& access_ = SensorAccess::instance();
  std::unique_ptr<FingerTipWindow> banner_;
  bool mutexOwned_ = false;
};

}  // namespace

void FingerLogonWorker(CFingerprintProvider* provider) {
  setWorkerRunning(true);
  debugLog("Cred: FingerLogonWorker started");
  {
    Worker worker(provider);
    int code = worker.run();
    debugLogf("Cred: FingerLogonWorker ended with %d", code);
  }
  setWorkerRunning(false);
}

}  // namespace credprov
