#include "credprov/dbhelper.h"

#include <sys/stat.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <iostream>

#include "app/services/dbkey.h"
#include "app/services/dbrows.h"
#include "app/services/storedpassword.h"
#include "app/util/jsonobject.h"
#include "credprov/common.h"
#include "credprov/helpers.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace credprov {

namespace dbrows = tessaly::dbrows;
using dbrows::columnBytes;

namespace {

constexpr int kBusyTimeoutMs = 3000;

void reportException(const std::exception& e) { std::cout << "exception: " << e.what() << std::endl; }

}  // namespace

std::u16string storedPasswordToWide(const std::string& column) {
  if (tessaly::isSealedPassword(column)) {
    std::string utf8;
    if (!tessaly::openSealedPassword(column, &utf8)) {
      debugLog("Cred: the stored password cannot be opened");
      return std::u16string();
    }
    std::u16string wide = platform::utf8ToUtf16(utf8);
    platform::SecureZeroMemory(&utf8[0], utf8.size());
    return wide;
  }
  // Stored in the clear by an earlier installation: UTF-8 when it is, else the ANSI code page.
  return tessaly::isValidUtf8(column) ? platform::utf8ToUtf16(column) : toWide(column);
}

template <typename R, typename F>
R DbHelper::guarded(R fallback, F&& body) {
  if (!db_) return fallback;
  try {
    return body();
  } catch (const std::exception& e) {
    reportException(e);
  }
  return fallback;
}

DbHelper& DbHelper::instance() {
  // A function-local static is made once even when two threads ask at the same time.
  static DbHelper helper(platform::linuxPath(dbPathValue()));
  return helper;
}

DbHelper::DbHelper(const std::string& linuxPath) : path_(linuxPath) {
  try {
    db_ = std::make_unique<SQLite::Database>(path_, SQLite::OPEN_READWRITE | SQLite::OPEN_FULLMUTEX);
    std::string key = tessaly::databaseKeyBytes();
    int rc = sqlite3_key(db_->getHandle(), key.data(), static_cast<int>(key.size()));
    platform::SecureZeroMemory(&key[0], key.size());
    if (rc != 0) {
      debugLog("Cred: the database cannot be keyed");
      db_.reset();
    } else {
      // As the desktop program's connection: a read that meets a writer's lock waits for it
      // instead of failing (a finger logon would report an unknown finger).
      db_->setBusyTimeout(kBusyTimeoutMs);
    }
  } catch (const std::exception& e) {
    reportException(e);
    debugLog("Cred: the database cannot be opened");
    db_.reset();
  }
}

DbHelper::~DbHelper() = default;

bool DbHelper::databaseFileExists() const {
  struct stat st {};
  return !path_.empty() && ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string DbHelper::deviceUid() {
  return guarded(std::string(), [&] { return dbrows::deviceUid(*db_); });
}

Finger DbHelper::templateOf(const std::string& sid, int hand, int finger) {
  return guarded(Finger(), [&] {
    Finger f;
    dbrows::readTemplate(*db_, sid, hand, finger, &f);
    return f;
  });
}

LogonUserRecord DbHelper::logonUserByIndex(int userIndex) {
  return guarded(LogonUserRecord(), [&] {
    LogonUserRecord r;
    SQLite::Statement q(*db_, "select userIndex, account, psw, sid, isFpLoginOn from ComputerUser where userIndex=:1 ");
    q.bind(1, userIndex);
    if (q.executeStep()) {
      r.userIndex = q.getColumn(0).getInt();
      r.account = columnBytes(q.getColumn(1));
      r.psw = columnBytes(q.getColumn(2));
      r.sid = columnBytes(q.getColumn(3));
      r.isFpLoginOn = q.getColumn(4).getInt();
    }
    return r;
  });
}

bool DbHelper::userExists(const std::string& sid) {
  return guarded(false, [&] {
    int count = dbrows::userCount(*db_, sid);
    if (count < 1) return false;
    std::cout << "count: " << count << std::endl;
    return true;
  });
}

bool DbHelper::updatePasswordOfAccount(const std::string& account, const std::string& password) {
  std::string sid = accountSidString(account);
  debugLogf("Cred:%s, username:%s", sid.c_str(), platform::utf16ToUtf8(toWide(account)).c_str());
  if (!userExists(sid)) return false;
  return guarded(false,
                 [&] { return dbrows::inTransaction(*db_, [&] { dbrows::updatePassword(*db_, sid, password); }); });
}

bool DbHelper::insertFingerprint(const std::string& sid, const std::string& templ, int hand, int finger) {
  return guarded(false, [&] {
    return dbrows::inTransaction(
        *db_, [&] { dbrows::insertTemplate(*db_, sid, templ.data(), static_cast<int>(templ.size()), hand, finger); });
  });
}

bool DbHelper::deleteFingerprint(const std::string& sid, int hand, int finger) {
  return guarded(false,
                 [&] { return dbrows::inTransaction(*db_, [&] { dbrows::deleteTemplate(*db_, sid, hand, finger); }); });
}

bool DbHelper::fingerprintExists(const std::string& sid, int hand, int finger) {
  return guarded(false, [&] {
    int count = dbrows::templateCount(*db_, sid, hand, finger);
    std::cout << "register fp count: " << count << std::endl;
    return count > 0;
  });
}

bool DbHelper::isFpLoginOn(const std::string& sid) {
  return guarded(false, [&] { return dbrows::isFpLoginOn(*db_, sid); });
}

std::vector<Finger> DbHelper::fingerprintsOfSid(const std::string& sid) {
  std::vector<Finger> out;
  guarded(0, [&] {
    dbrows::appendFingerprintsOfSid(*db_, sid, &out);
    return 0;
  });
  return out;
}

std::vector<Finger> DbHelper::loginTemplates() {
  std::vector<Finger> out;
  guarded(0, [&] {
    SQLite::Statement q(
        *db_,
        " select fp.sid, fp.fpTemp from UserFingerprint fp, ComputerUser u where fp.sid=u.sid and u.isFpLoginOn=1");
    while (q.executeStep()) {
      Finger f;
      f.sid = columnBytes(q.getColumn(0));
      f.fpTemp = columnBytes(q.getColumn(1));
      out.push_back(f);
    }
    return 0;
  });
  return out;
}

bool DbHelper::insertUserWithoutSlot(const std::string& sid, const std::string& account, const std::string& psw,
                                     int isFpLoginOn, const std::string& createdOn, const std::string& modifiedOn) {
  return guarded(false, [&] {
    const std::string column = tessaly::sealedPasswordColumn(psw);
    return dbrows::inTransaction(*db_, [&] {
      SQLite::Statement q(*db_,
                          "insert into ComputerUser(sid, account, psw, isFpLoginOn, createdOn, modifiedOn) "
                          "values (:1, :2, :3, :4, :5, :6);");
      q.bind(1, sid);
      q.bind(2, account);
      q.bind(3, column);
      q.bind(4, isFpLoginOn);
      q.bind(5, createdOn);
      q.bind(6, modifiedOn);
      q.exec();
    });
  });
}

JsonObject DbHelper::userJsonBySid(const std::string& sid) {
  return guarded(JsonObject(), [&] {
    SQLite::Statement q(
        *db_,
        " select u.sid, u.account, u.psw, u.isFpLoginOn, u.createdOn, u.modifiedOn from ComputerUser u where u.sid=:1");
    q.bind(1, sid);
    return dbrows::userJson(q);
  });
}

JsonObject DbHelper::userJsonByTemplateId(int64_t templateId) {
  return guarded(JsonObject(), [&] { return dbrows::userJsonByTemplateId(*db_, templateId); });
}

JsonObject DbHelper::fingerprintsJsonOfSid(const std::string& sid) {
  return guarded(JsonObject(), [&] { return dbrows::fingerprintsJsonOfSid(*db_, sid); });
}

std::string handDisplayName(const std::string& hand) {
  if (hand == "0") return toMultiByte(u"左手");
  if (hand == "1") return toMultiByte(u"右手");
  return std::string();
}

std::string fingerDisplayName(const std::string& finger) {
  static const char16_t* const kNames[] = {u"拇指", u"食指", u"中指", u"无名指", u"尾指"};
  // The provider numbers fingers from "0".
  if (finger.size() == 1 && finger[0] >= '0' && finger[0] <= '4') return toMultiByte(kNames[finger[0] - '0']);
  return std::string();
}

}  // namespace credprov
