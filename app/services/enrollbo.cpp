#include "app/services/enrollbo.h"

#include <vector>

#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "platform/clock.h"
#include "platform/namedmutex.h"

EnrollBO* EnrollBO::instance() {
  static EnrollBO* object = new EnrollBO();
  return object;
}

EnrollBO::EnrollBO(DbHelper* db) : db_(db) {}

DbHelper* EnrollBO::database() { return db_ ? db_ : DbHelper::instance(); }

bool EnrollBO::saveEnrolledTemplate(int page, const std::string& sid, int hand, int finger) {
  std::vector<unsigned char> bytes;
  bool read;
  {
    // Recursive: the enrol worker calling from its callback already holds it.
    platform::NamedMutex device(kDeviceMutexName);
    platform::NamedMutexLock hold(device);
    read = FingerPrintService::readModuleTemplate(page, &bytes);
    platform::sleepMs(100);
  }
  if (!read) return false;
  return database()->replaceFingerprint(sid, reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<int>(bytes.size()), hand, finger);
}
