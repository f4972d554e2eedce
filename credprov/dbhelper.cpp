#include "credprov/dbhelper.h"

#include <sys/stat.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <iostream>

#include "app/services/dbkey.h"
#include "app/util/jsonobject.h"
#include "credprov/common.h"
#include "credprov/helpers.h"
#include "platform/codepage.h"
#include "platform/paths.h"

extern "C" int sqlite3_key(sqlite3* db, const void* key, int length);

namespace credprov {

namespace {

void reportException(const std::exception& e) { std::cout << "exception: " << e.what() << std::endl; }

std::string columnBytes(const SQLite::Column& c) {
  const char* p = static_cast<const char*>(c.getBlob());
  int n = c.getBytes();
  return p && n > 0 ? std::string(p, static_cast<size_t>(n)) : std::string();
}

}  // namespace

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
  if (!db_) return std::string();
  try {
    SQLite::Statement q(*db_, "select duid from Devices");
    if (q.executeStep()) return columnBytes(q.getColumn(0));
  } catch (const std::exception& e) {
    reportException(e);
  }
  return std::string();
}

Finger DbHelper::templateOf(const std::string& sid, int hand, int finger) {
  Finger f;
  if (!db_) return f;
  try {
    SQLite::Statement q(*db_,
                        " select fp.fpTemp from UserFingerprint fp where fp.sid=:1 and fp.handNo=:2 and fp.fingerNo=:3 ");
    q.bind(1, sid);
    q.bind(2, hand);
    q.bind(3, finger);
    if (q.executeStep()) {
      f.sid = sid;
      f.handNo = hand;
      f.fingerNo = finger;
      f.fpTemp = columnBytes(q.getColumn(0));
    }
  } catch (const std::exception& e) {
    reportException(e);
    f = Finger();
  }
  return f;
}

LogonUserRecord DbHelper::logonUserByIndex(int userIndex) {
  LogonUserRecord r;
  if (!db_) return r;
  try {
    SQLite::Statement q(*db_, "select userIndex, account, psw, sid, isFpLoginOn from ComputerUser where userIndex=:1 ");
    q.bind(1, userIndex);
    if (q.executeStep()) {
      r.userIndex = q.getColumn(0).getInt();
      r.account = columnBytes(q.getColumn(1));
      r.psw = columnBytes(q.getColumn(2));
      r.sid = columnBytes(q.getColumn(3));
      r.isFpLoginOn = q.getColumn(4).getInt();
    }
  } catch (const std::exception& e) {
    reportException(e);
    r = LogonUserRecord();
  }
  return r;
}

bool DbHelper::userExists(const std::string& sid) {
  if (!db_) return false;
  try {
    SQLite::Statement q(*db_, "select count(1) from ComputerUser where sid=:1");
    q.bind(1, sid);
    if (q.executeStep()) {
      int count = q.getColumn(0).getInt();
      if (count >= 1) {
        std::cout << "count: " << count << std::endl;
        return true;
      }
    }
  } catch (const std::exception& e) {
    reportException(e);
  }
  return false;
}

bool DbHelper::updatePasswordOfAccount(const std::string& account, const std::string& password) {
  std::string sid = accountSidString(account);
  debugLogf("Cred:%s, username:%s", sid.c_str(), platform::utf16ToUtf8(toWide(account)).c_str());
  if (!db_ || !userExists(sid)) return false;
  try {
    SQLite::Transaction t(*db_);
    SQLite::Statement q(*db_, "update ComputerUser set psw=:1 where sid=:2");
    q.bind(1, password);
    q.bind(2, sid);
    q.exec();
    t.commit();
    return true;
  } catch (const std::exception& e) {
    reportException(e);
  }
  return false;
}

bool DbHelper::insertFingerprint(const std::string& sid, const std::string& templ, int hand, int finger) {
  if (!db_) return false;
  try {
    SQLite::Transaction t(*db_);
    SQLite::Statement q(*db_, "insert into UserFingerprint(sid, fpTemp, handNo, fingerNo) values (:1, :2, :3, :4);");
    q.bind(1, sid);
    q.bind(2, templ.data(), static_cast<int>(templ.size()));
    q.bind(3, hand);
    q.bind(4, finger);
    q.exec();
    t.commit();
    return true;
  } catch (const std::exception& e) {
    reportException(e);
  }
  return false;
}

bool DbHelper::deleteFingerprint(const std::string& sid, int hand, int finger) {
  if (!db_) return false;
  try {
    SQLite::Transaction t(*db_);
    SQLite::Statement q(*db_, "delete from UserFingerprint where sid=:1 and handNo=:2 and fingerNo=:3;");
    q.bind(1, sid);
    q.bind(2, hand);
    q.bind(3, finger);
    q.exec();
    t.commit();
    return true;
  } catch (const std::exception& e) {
    reportException(e);
  }
  return false;
}

bool DbHelper::fingerprintExists(const std::string& sid, int hand, int finger) {
  if (!db_) return false;
  try {
    SQLite::Statement q(*db_, "select count(1) from UserFingerprint where sid=:1 and handNo=:2 and fingerNo=:3");
    q.bind(1, sid);
    q.bind(2, hand);
    q.bind(3, finger);
    if (q.executeStep()) {
      int count = q.getColumn(0).getInt();
      std::cout << "register fp count: " << count << std::endl;
      return count > 0;
    }
  } catch (const std::exception& e) {
    reportException(e);
  }
  return false;
}

bool DbHelper::isFpLoginOn(const std::string& sid) {
  if (!db_) return false;
  try {
    SQLite::Statement q(*db_, "select isFpLoginOn from ComputerUser where sid=:1");
    q.bind(1, sid);
    if (q.executeStep()) return q.getColumn(0).getInt() == 1;
  } catch (const std::exception& e) {
    reportException(e);
  }
  return false;
}

std::vector<Finger> DbHelper::fingerprintsOfSid(const std::string& sid) {
  std::vector<Finger> out;
  if (!db_) return out;
  try {
    SQLite::Statement q(*db_, "select handNo, fingerNo, fpTemp from UserFingerprint where sid=:1");
    q.bind(1, sid);
    while (q.executeStep()) {
      Finger f;
      f.handNo = q.getColumn(0).getInt();
      f.fingerNo = q.getColumn(1).getInt();
      f.fpTemp = columnBytes(q.getColumn(2));
      out.push_back(f);
    }
  } catch (const std::exception& e) {
    reportException(e);
  }
  return out;
}

std::vector<Finger> DbHelper::loginTemplates() {
  std::vector<Finger> out;
  if (!db_) return out;
  try {
    SQLite::Statement q(
        *db_, " select fp.sid, fp.fpTemp from UserFingerprint fp, ComputerUser u where fp.sid=u.sid and u.isFpLoginOn=1");
    while (q.executeStep()) {
      Finger f;
      f.sid = columnBytes(q.getColumn(0));
      f.fpTemp = columnBytes(q.getColumn(1));
      out.push_back(f);
    }
  } catch (const std::exception& e) {
    reportException(e);
  }
  return out;
}

bool DbHelper::insertUserWithoutSlot(const std::string& sid, const std::string& account, const std::string& psw,
                                     int isFpLoginOn, const std::string& createdOn, const std::string& modifiedOn) {
  if (!db_) return false;
  try {
    SQLite::Transaction t(*db_);
    SQLite::Statement q(*db_,
                        "insert into ComputerUser(sid, account, psw, isFpLoginOn, createdOn, modifiedOn) "
                        "values (:1, :2, :3, :4, :5, :6);");
    q.bind(1, sid);
    q.bind(2, account);
    q.bind(3, psw);
    q.bind(4, isFpLoginOn);
    q.bind(5, createdOn);
    q.bind(6, modifiedOn);
    q.exec();
    t.commit();
    return true;
  } catch (const std::exception& e) {
    reportException(e);
  }
  return false;
}

namespace {
JsonObject userJson(SQLite::Statement& q) {
  JsonObject o;
  if (q.executeStep()) {
    o.Add("sid", columnBytes(q.getColumn(0)));
    o.Add("account", columnBytes(q.getColumn(1)));
    o.Add("psw", columnBytes(q.getColumn(2)));
    o.Add("fpLoginOn", static_cast<int32_t>(q.getColumn(3).getInt()));
    o.Add("createdOn", columnBytes(q.getColumn(4)));
    o.Add("modifiedOn", columnBytes(q.getColumn(5)));
  }
  return o;
}
}  // namespace

JsonObject DbHelper::userJsonBySid(const std::string& sid) {
  if (!db_) return JsonObject();
  try {
    SQLite::Statement q(
        *db_, " select u.sid, u.account, u.psw, u.isFpLoginOn, u.createdOn, u.modifiedOn from ComputerUser u where u.sid=:1");
    q.bind(1, sid);
    return userJson(q);
  } catch (const std::exception& e) {
    reportException(e);
  }
  return JsonObject();
}

JsonObject DbHelper::userJsonByTemplateId(int64_t templateId) {
  if (!db_) return JsonObject();
  try {
    SQLite::Statement q(*db_,
                        "select u.sid, u.account, u.psw, u.isFpLoginOn, u.createdOn, u.modifiedOn from ComputerUser u, "
                        "UserFingerprint fp where u.sid=fp.sid and fp.fpTempId=:1");
    q.bind(1, static_cast<int64_t>(templateId));
    return userJson(q);
  } catch (const std::exception& e) {
    reportException(e);
  }
  return JsonObject();
}

JsonObject DbHelper::fingerprintsJsonOfSid(const std::string& sid) {
  if (!db_) return JsonObject();
  try {
    SQLite::Statement q(*db_,
                        "select fpTempId, handNo, fingerNo, nStatus, createdOn, modifiedOn from UserFingerprint "
                        "where sid=:1");
    q.bind(1, sid);
    JsonObject o;
    o.Add("sid", sid);
    o.AddEmptySubArray("fpAry");
    while (q.executeStep()) {
      JsonObject r;
      r.Add("fpTempId", static_cast<int64_t>(q.getColumn(0).getInt64()));
      r.Add("handNo", static_cast<int32_t>(q.getColumn(1).getInt()));
      r.Add("fingerNo", static_cast<int32_t>(q.getColumn(2).getInt()));
      r.Add("nStatus", static_cast<int32_t>(q.getColumn(3).getInt()));
      r.Add("createdOn", columnBytes(q.getColumn(4)));
      r.Add("modifiedOn", columnBytes(q.getColumn(5)));
      o["fpAry"].Add(r);
    }
    return o;
  } catch (const std::exception& e) {
    reportException(e);
  }
  return JsonObject();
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
