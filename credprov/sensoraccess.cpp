#include "credprov/sensoraccess.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "credprov/common.h"
#include "credprov/dbhelper.h"
#include "credprov/langtexts.h"
#include "credprov/loadtime.h"
#include "credprov/provider.h"
#include "credprov/tipbanner.h"
#include "credprov/workercontrol.h"
#include "platform/clock.h"
#include "touchlink/touchlink.h"

namespace credprov {

namespace {
// Made when the library loads, after the objects of loadtime.cpp; never destroyed (the process's
// end must not meet a watch thread still joinable in it).
SensorAccess* const g_sensorAccess = new SensorAccess;

constexpr unsigned kStepMs = 20;
}  // namespace

bool stopRequested() { return WorkerStopFlag.load() || workerStopRequest().load(); }

bool pauseUnlessStopped(unsigned ms) {
  uint64_t end = platform::tickCount64() + ms;
  for (;;) {
    if (stopRequested()) return false;
    uint64_t now = platform::tickCount64();
    if (now >= end) return true;
    // Woken at once by a stop request; WorkerStopFlag alone is seen within a step.
    waitForStopRequest(static_cast<unsigned>(std::min<uint64_t>(kStepMs, end - now)));
  }
}

// ---- owner block ----

SensorOwnerBlock& SensorOwnerBlock::instance() {
  static SensorOwnerBlock* block = new SensorOwnerBlock;  // lives until the process ends
  return *block;
}

SensorOwnerBlock::SensorOwnerBlock() {
  section_ = platform::SharedSection::open(kName);
  if (!section_) section_ = platform::SharedSection::create(kName, kSize);
  std::string digits = std::to_string(static_cast<unsigned long>(::getpid()));
  ownId_.assign(digits.begin(), digits.end());
}

bool SensorOwnerBlock::claim() {
  if (!section_) return false;
  void* view = section_->map();
  if (!view) return false;
  size_t n = ownId_.size();
  // Little-endian UTF-16 digits with their NUL.
  auto* bytes = static_cast<uint8_t*>(view);
  size_t limit = section_->size() / 2;
  for (size_t i = 0; i <= n && i < limit; ++i) {
    char16_t c = i < n ? ownId_[i] : 0;
    bytes[2 * i] = static_cast<uint8_t>(c & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(c >> 8);
  }
  section_->flush(view, 2 * n + 1);
  section_->unmap(view);
  return true;
}

std::u16string SensorOwnerBlock::read() {
  std::u16string text;
  if (!section_) return text;
  void* view = section_->map();
  if (!view) return text;
  const auto* bytes = static_cast<const uint8_t*>(view);
  for (size_t i = 0; i + 1 < section_->size(); i += 2) {
    char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (!c) break;
    text.push_back(c);
  }
  section_->unmap(view);
  return text;
}

bool SensorOwnerBlock::isSuperseded() { return read() != ownId_; }

// ---- sensor access ----

SensorAccess& SensorAccess::instance() { return *g_sensorAccess; }

bool SensorAccess::open(FingerTipWindow* banner) {
  banner_ = banner;
  int failures = 0;
  SensorOwnerBlock& block = SensorOwnerBlock::instance();
  // The longer pauses also end when another logon screen claims the sensor.
  auto pause = [&](unsigned ms) {
    for (unsigned done = 0; done < ms; done += 100) {
      if (block.isSuperseded() || !pauseUnlessStopped(std::min(100u, ms - done))) return false;
    }
    return true;
  };
  for (;;) {
    // A newer logon screen that claimed the sensor gets the module (and the device mutex this
    // worker holds): the cycle gives up.
    if (stopRequested() || block.isSuperseded()) return false;
    KOVA_Cancel();
    if (!pauseUnlessStopped(100)) return false;
    KOVA_Uninitialize();
    if (!pauseUnlessStopped(100)) return false;
    const std::string& init = sdkInitString();
    if (KOVA_Initialize(init.c_str(), static_cast<int>(init.size())) != KOVA_OK) {
      ++failures;
      if (failures < 3) continue;
      if (banner_) FingerTipWindow::setText(texts::get(texts::kNoDevice));
      debugLog("Cred: ##找不到指纹仪，请插入指纹仪或请使用密码登录。");
      if (!pause(1000)) return false;
      continue;
    }
    if (!readModuleInfo()) continue;
    if (moduleUid_ == DbHelper::instance().deviceUid()) return true;
    if (banner_) FingerTipWindow::setText(texts::get(texts::kNewDevice));
    if (!pause(3000)) return false;
  }
}

bool SensorAccess::readModuleInfo() {
  if (moduleUid_.empty() || moduleUid_ == "FAILED") {
    char buffer[56] = {};
    int length = 20;
    if (KOVA_GetModuleUID(buffer, &length) != KOVA_OK) {
      moduleUid_ = "FAILED";
      return false;
    }
    buffer[sizeof buffer - 1] = 0;
    moduleUid_ = buffer;
  }
  platform::sleepMs(100);
  int count = -1;
  if (KOVA_GetEnrollCount(&count) != KOVA_OK) return false;
  enrollCount_ = count;
  return true;
}

bool SensorAccess::verify(int page, const std::string& sid, int hand, int finger) {
  Finger stored = DbHelper::instance().templateOf(sid, hand, finger);
  if (stored.fpTemp.empty()) return false;
  return KOVA_VerifyWithTemplate(page, reinterpret_cast<const unsigned char*>(stored.fpTemp.data()),
                                 static_cast<int>(stored.fpTemp.size())) == KOVA_OK;
}

void SensorAccess::startCancelWatch() {
  if (watch_.joinable()) return;
  watchStop_ = false;
  watchRunning_ = true;
  watch_ = std::thread(&SensorAccess::cancelWhenSuperseded, this);
}

void SensorAccess::stopCancelWatch() {
  watchStop_ = true;
  if (watch_.joinable()) watch_.join();
}

void SensorAccess::cancelWhenSuperseded() {
  SensorOwnerBlock& block = SensorOwnerBlock::instance();
  for (;;) {
    if (block.isSuperseded()) {
      KOVA_Cancel();
      debugLog("Cred: another logon screen took the sensor; identify cancelled");
      break;
    }
    // 600 ms, ending early when the worker ends.
    bool stop = false;
    for (unsigned waited = 0; waited < 600 && !stop; waited += kStepMs) {
      platform::sleepMs(kStepMs);
      stop = watchStop_.load();
    }
    if (stop) break;
  }
  watchRunning_ = false;
}

bool SensorAccess::initializeWithTimeout() {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([done] {
    const std::string& init = sdkInitString();
    KOVA_Initialize(init.c_str(), static_cast<int>(init.size()));
    *done = true;
  }).detach();
  for (int i = 0; i < 11; ++i) {
    if (*done) return true;
    platform::sleepMs(30);
  }
  return done->load();
}

void SensorAccess::shutdown() {
  KOVA_Cancel();
  KOVA_Uninitialize();
}

int SensorAccess::waitUnlessStopped(unsigned ms) {
  unsigned waited = 0;
  while (waited < ms && !WorkerStopFlag.load()) {
    unsigned step = std::min(1000u, ms - waited);
    platform::sleepMs(step);
    waited += step;
  }
  return static_cast<int>(waited);
}

void SensorAccess::resetCache() {
  moduleUid_.clear();
  enrollCount_ = -1;
  banner_ = nullptr;
}

}  // namespace credprov
