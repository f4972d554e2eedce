// The KOVA_* operations: short sequences of module commands over the one link of the process.

#include "touchlink/touchlink.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "sensorport/codes.h"
#include "sensorport/sensorport.h"

using sensorport::kResultNoFinger;
using sensorport::kResultOk;
using sensorport::kResultSendFailed;

namespace {

constexpr unsigned kAddress = 0xFFFFFFFFu;
constexpr int kEnrollPasses = 3;
constexpr int kPacketSizeCode = 2;
constexpr int kMatchScoreFloor = 50;    // a match needs a score above this
constexpr int kMinUploadBuffer = 2048;  // the most a char buffer upload may fill besides CharLen

// The link and everything that drives it. Calls that use the link take g_lock, which is
// recursive so that the enrolment callback may read a template on the enrolling thread.
// KOVA_Cancel never takes it: it only sets g_cancel, which the capture loops read.
std::recursive_mutex g_lock;
SPXHandle g_link = nullptr;
std::atomic<bool> g_cancel{false};

using Guard = std::lock_guard<std::recursive_mutex>;
using Password = std::array<unsigned char, 4>;

void writeLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void report(EnrollCallback cb, int code, int value) {
  if (cb) cb(code, value);
}

Password makePassword(const char* text, int length) {
  Password pwd{};
  if (text && length > 0) std::memcpy(pwd.data(), text, static_cast<size_t>(std::min(length, 4)));
  return pwd;
}

int charLen() {
  int n = 0;
  SPXGetCharLen(&n);
  return n;
}

// Opens one kind of link and checks the password on it; the link when both succeeded.
SPXHandle openChecked(int linkType, const Password& pwd) {
  SPXHandle handle = nullptr;
  if (SPXOpenDeviceEx(&handle, linkType, 0, 0, kPacketSizeCode, 0) != 0) return nullptr;
  if (!handle || handle == SPX_INVALID_HANDLE) return nullptr;
  Password sent = pwd;  // the check overwrites the first byte of what it is given
  if (SPXVfyPwd(handle, kAddress, sent.data()) == kResultOk) return handle;
  SPXCloseDeviceEx(handle);
  return nullptr;
}

// Capture until a finger is present. The cancel flag is cleared after the first capture
// when clearAfterFirst is set (identification), and checked after every further capture.
// Returns the last capture result, or KOVA_CANCELLED.
int captureFinger(bool clearAfterFirst) {
  int r = SPXGetImage(g_link, kAddress);
  if (clearAfterFirst) g_cancel.store(false);
  while (r == kResultNoFinger) {
    r = SPXGetImage(g_link, kAddress);
    if (g_cancel.load()) return KOVA_CANCELLED;
  }
  return r;
}

// A template as the module moves it: the caller's bytes, zero-filled to CharLen so that the
// driver never reads past the caller's buffer (it always sends CharLen bytes on USB and UDisk).
std::vector<unsigned char> paddedTemplate(const unsigned char* tmpl, int length) {
  const size_t n = static_cast<size_t>(std::max(length, charLen()));
  std::vector<unsigned char> out(n, 0);
  std::memcpy(out.data(), tmpl, static_cast<size_t>(length));
  return out;
}

int downTemplate(int bufferId, const unsigned char* tmpl, int length) {
  if (!tmpl || length <= 0) return KOVA_FAILED;
  const std::vector<unsigned char> data = paddedTemplate(tmpl, length);
  return SPXDownChar(g_link, kAddress, bufferId, data.data(), length);
}

// Uploads a char buffer into the caller's storage, bounded by its size *length.
int upTemplate(int bufferId, unsigned char** buffer, int* length) {
  if (!buffer || !*buffer || !length) return KOVA_FAILED;
  std::vector<unsigned char> data(static_cast<size_t>(std::max(charLen(), kMinUploadBuffer)), 0);
  int got = 0;
  if (SPXUpChar(g_link, kAddress, bufferId, data.data(), &got) != kResultOk) return KOVA_FAILED;
  if (got <= 0 || static_cast<size_t>(got) > data.size()) return KOVA_FAILED;
  const int capacity = *length;
  *length = got;
  if (got > capacity) return KOVA_FAILED;
  std::memcpy(*buffer, data.data(), static_cast<size_t>(got));
  return KOVA_OK;
}

int okOrFailed(int r) { return r == kResultOk ? KOVA_OK : KOVA_FAILED; }

int enroll(int page, EnrollCallback cb) {
  Guard guard(g_lock);
  g_cancel.store(false);
  int pass = 0;
  int bufferId = 0;
  while (pass < kEnrollPasses) {
    if (g_cancel.load()) return KOVA_CANCELLED;
    report(cb, KOVA_EVENT_PRESS1 + pass, KOVA_NO_VALUE);
    int r = captureFinger(false);
    if (r == KOVA_CANCELLED) return r;
    if (r == kResultSendFailed) return KOVA_COMM_FAILED;
    if (r != kResultOk) return r;
    report(cb, KOVA_EVENT_CAPTURED, KOVA_NO_VALUE);
    platform::sleepMs(300);
    r = SPXGenChar(g_link, kAddress, bufferId);
    if (r == kResultSendFailed) return KOVA_COMM_FAILED;
    if (r != kResultOk) {
      platform::sleepMs(1000);
      continue;
    }
    ++pass;
    ++bufferId;
  }
  int r = SPXRegModule(g_link, kAddress);
  if (r == kResultSendFailed) return KOVA_COMM_FAILED;
  if (r != kResultOk) return r;
  int found = -1;
  int score = 0;
  if (SPXHighSpeedSearch(g_link, kAddress, 1, 0, KOVA_PAGE_COUNT, &found, &score) == kResultOk) {
    writeLine("SPXHighSpeedSearch is OK");
    report(cb, KOVA_EVENT_DUPLICATE, found);
    return KOVA_FAILED;
  }
  writeLine("SPXHighSpeedSearch is not OK");
  r = SPXStoreChar(g_link, kAddress, 1, page);
  if (r == kResultSendFailed) return KOVA_COMM_FAILED;
  if (r != kResultOk) return r;
  report(cb, KOVA_EVENT_STORED, KOVA_NO_VALUE);
  return KOVA_OK;
}

}  // namespace

extern "C" {

KOVA_API int KOVA_Initialize(const char* password, int length) {
  Guard guard(g_lock);
  if (g_link) {
    SPXCloseDeviceEx(g_link);
    g_link = nullptr;
  }
  const Password pwd = makePassword(password, length);
  g_link = openChecked(SPX_LINK_USB, pwd);
  if (!g_link) g_link = openChecked(SPX_LINK_UDISK, pwd);
  return g_link ? KOVA_OK : KOVA_FAILED;
}

KOVA_API int KOVA_Uninitialize(void) {
  Guard guard(g_lock);
  const int r = SPXCloseDeviceEx(g_link);
  g_link = nullptr;
  return okOrFailed(r);
}

KOVA_API int KOVA_Cancel(void) {
  g_cancel.store(true);
  return KOVA_OK;
}

KOVA_API int KOVA_Enroll(int page, EnrollCallback cb) { return enroll(page, cb); }

KOVA_API int KOVA_ChangeTemplate(int page, EnrollCallback cb) { return enroll(page, cb); }

KOVA_API int KOVA_Identify(int* page) {
  Guard guard(g_lock);
  int r = captureFinger(true);
  if (r == KOVA_CANCELLED) return r;
  if (r == kResultSendFailed) return KOVA_COMM_FAILED;
  if (r != kResultOk) {
    writeLine("SPXGetImage is not OK");
    return r;
  }
  r = SPXGenChar(g_link, kAddress, 1);
  if (r == kResultSendFailed) return KOVA_COMM_FAILED;
  if (r != kResultOk) {
    writeLine("SPXGenChar is not OK");
    return r;
  }
  int found = -1;
  int score = 0;
  r = SPXHighSpeedSearch(g_link, kAddress, 1, 0, KOVA_PAGE_COUNT, &found, &score);
  if (r == kResultSendFailed) return KOVA_COMM_FAILED;
  if (r != kResultOk) {
    writeLine("SPXHighSpeedSearch is not OK");
    return r;
  }
  if (page) *page = found;
  return KOVA_OK;
}

KOVA_API int KOVA_VerifyWithTemplate(int page, const unsigned char* tmpl, int length) {
  Guard guard(g_lock);
  if (SPXLoadChar(g_link, kAddress, 2, page) != kResultOk) return KOVA_FAILED;
  if (downTemplate(1, tmpl, length) != 0) return KOVA_FAILED;
  int score = 0;
  if (SPXMatch(g_link, kAddress, &score) != kResultOk) return KOVA_FAILED;
  return score > kMatchScoreFloor ? KOVA_OK : KOVA_FAILED;
}

KOVA_API int KOVA_GetTemplateOfFinger(unsigned char** buffer, int* length) {
  Guard guard(g_lock);
  const int r = captureFinger(true);
  if (r == KOVA_CANCELLED) return r;
  if (r != kResultOk) return KOVA_FAILED;
  if (SPXGenChar(g_link, kAddress, 1) != kResultOk) return KOVA_EXTRACT_FAILED;
  return upTemplate(1, buffer, length);
}

KOVA_API int KOVA_ReadTemplate(int page, unsigned char** buffer, int* length) {
  Guard guard(g_lock);
  if (SPXLoadChar(g_link, kAddress, 2, page) != kResultOk) return KOVA_FAILED;
  return upTemplate(2, buffer, length);
}

KOVA_API int KOVA_WriteTemplate(int page, const unsigned char* tmpl, int length) {
  Guard guard(g_lock);
  if (downTemplate(2, tmpl, length) != 0) return KOVA_FAILED;
  return okOrFailed(SPXStoreChar(g_link, kAddress, 2, page));
}

KOVA_API int KOVA_DeleteTemplate(int page) {
  Guard guard(g_lock);
  return okOrFailed(SPXDelChar(g_link, kAddress, page, 1));
}

KOVA_API int KOVA_ClearAllTemplate(void) {
  Guard guard(g_lock);
  return okOrFailed(SPXEmpty(g_link, kAddress));
}

KOVA_API int KOVA_GetEnrollCount(int* count) {
  Guard guard(g_lock);
  int n = 0;
  if (SPXTemplateNum(g_link, kAddress, &n) != kResultOk) return KOVA_FAILED;
  if (count) *count = n;
  return KOVA_OK;
}

KOVA_API int KOVA_GetModuleUID(char* buffer, int* length) {
  Guard guard(g_lock);
  if (!buffer || !length) return KOVA_FAILED;
  unsigned char uid[KOVA_UID_BYTES] = {0};
  if (SPXReadInfo(g_link, kAddress, 0, uid) != kResultOk) return KOVA_FAILED;
  const int n = std::clamp(*length, 0, KOVA_UID_BYTES);
  std::memcpy(buffer, uid, static_cast<size_t>(n));
  *length = n;
  return KOVA_OK;
}

KOVA_API int KOVA_WriteModuleUID(const char* data, int length) {
  Guard guard(g_lock);
  const int n = std::clamp(length, 0, KOVA_UID_BYTES);
  if (n > 0 && !data) return KOVA_FAILED;
  unsigned char uid[KOVA_UID_BYTES] = {0};
  if (n > 0) std::memcpy(uid, data, static_cast<size_t>(n));
  return okOrFailed(SPXWriteInfo(g_link, kAddress, 0, uid));
}

KOVA_API int KOVA_SetPassword(const char* password, int length) {
  Guard guard(g_lock);
  const Password pwd = makePassword(password, length);
  return okOrFailed(SPXSetPwd(g_link, kAddress, pwd.data()));
}

KOVA_API int KOVA_RemovePassword(void) {
  Guard guard(g_lock);
  const Password pwd{};
  return okOrFailed(SPXSetPwd(g_link, kAddress, pwd.data()));
}

}  // extern "C"
