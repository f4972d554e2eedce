#include "app/services/enrollbo.h"

#include <vector>

#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "platform/clock.h"
#include "platform/namedmutex.h"
#include "touchlink/touchlink.h"

namespace {
constexpr int kTemplateBufferBytes = 900;
}

EnrollBO* EnrollBO::instance() {
  static EnrollBO* object = new EnrollBO();
  return object;
}

EnrollBO::EnrollBO(DbHelper* db) : db_(db) {}

DbHelper* EnrollBO::database() { return db_ ? db_ : DbHelper::instance(); }

bool EnrollBO::saveEnrolledTemplate(int page, const std::string& sid, int hand, int finger) {
  std::vector<unsigned char> buffer(kTemplateBufferBytes, 0);
  int length = kTemplateBufferBytes;
  int r;
  {
    // Recursive: the enrol worker calling from its callback already holds it.
    platform::NamedMutex device(kDeviceMutexName);
    platform::NamedMutexLock hold(device);
    unsigned char* storage = buffer.data();
    r = KOVA_ReadTemplate(page, &storage, &length);
    platform::sleepMs(100);
  }
  if (r != KOVA_OK || length <= 0 || length > kTemplateBufferBytes) return false;
  return database()->replaceFingerprint(sid, reinterpret_cast<const char*>(buffer.data()), length, hand, finger);
}
