// The statements that the desktop program's DbHelper and the credential provider's DbHelper both
// run on the database, and the reading of their rows. Each function throws as the statements do;
// the callers hold the locks and transactions, catch the errors and report them in their own way.
// Header only and free of Qt, so the credential provider includes it as it is.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/services/storedpassword.h"
#include "app/util/jsonobject.h"

// Debian's SQLiteCpp is built without the codec; SQLCipher's own keying call is used on the
// handle. Declared here: SQLCipher's sqlite3.h clashes with SQLiteCpp's headers.
extern "C" int sqlite3_key(sqlite3* db, const void* key, int length);

namespace tessaly::dbrows {

// A text or blob column as its bytes; "" for NULL.
inline std::string columnBytes(const SQLite::Column& c) {
  const void* p = c.getBlob();
  int n = c.getBytes();
  if (!p || n <= 0) return std::string();
  return std::string(static_cast<const char*>(p), static_cast<size_t>(n));
}

// body() in a transaction of its own, committed when body returns; true (a throw rolls it back).
template <typename F>
bool inTransaction(SQLite::Database& db, F&& body) {
  SQLite::Transaction t(db);
  body();
  t.commit();
  return true;
}

// Binds sid, hand and finger to :1, :2 and :3, the finger of a template row.
inline void bindFinger(SQLite::Statement& q, const std::string& sid, int hand, int finger) {
  q.bind(1, sid);
  q.bind(2, hand);
  q.bind(3, finger);
}

inline std::string deviceUid(SQLite::Database& db) {
  SQLite::Statement q(db, "select duid from Devices");
  return q.executeStep() ? columnBytes(q.getColumn(0)) : std::string();
}

// The number of ComputerUser rows of sid.
inline int userCount(SQLite::Database& db, const std::string& sid) {
  SQLite::Statement q(db, "select count(1) from ComputerUser where sid=:1");
  q.bind(1, sid);
  return q.executeStep() ? q.getColumn(0).getInt() : 0;
}

inline bool isFpLoginOn(SQLite::Database& db, const std::string& sid) {
  SQLite::Statement q(db, "select isFpLoginOn from ComputerUser where sid=:1");
  q.bind(1, sid);
  return q.executeStep() && q.getColumn(0).getInt() == 1;
}

// Stores a password (UTF-8) of sid's row, sealed with the machine's key.
inline void updatePassword(SQLite::Database& db, const std::string& sid, const std::string& utf8) {
  SQLite::Statement q(db, "update ComputerUser set psw=:1 where sid=:2");
  q.bind(1, tessaly::sealedPasswordColumn(utf8));
  q.bind(2, sid);
  q.exec();
}

// The number of template rows of one finger of sid.
inline int templateCount(SQLite::Database& db, const std::string& sid, int hand, int finger) {
  SQLite::Statement q(db, "select count(1) from UserFingerprint where sid=:1 and handNo=:2 and fingerNo=:3");
  bindFinger(q, sid, hand, finger);
  return q.executeStep() ? q.getColumn(0).getInt() : 0;
}

// Fills sid, handNo, fingerNo and fpTemp of *f from the finger's template row; false, leaving *f
// as it is, when there is none.
template <typename FingerT>
bool readTemplate(SQLite::Database& db, const std::string& sid, int hand, int finger, FingerT* f) {
  SQLite::Statement q(db,
                      " select fp.fpTemp from UserFingerprint fp where fp.sid=:1 and fp.handNo=:2 and fp.fingerNo=:3 ");
  bindFinger(q, sid, hand, finger);
  if (!q.executeStep()) return false;
  f->sid = sid;
  f->handNo = hand;
  f->fingerNo = finger;
  f->fpTemp = columnBytes(q.getColumn(0));
  return true;
}

// Appends handNo, fingerNo and fpTemp of each template row of sid; rows read before an error stay.
template <typename FingerT>
void appendFingerprintsOfSid(SQLite::Database& db, const std::string& sid, std::vector<FingerT>* out) {
  SQLite::Statement q(db, "select handNo, fingerNo, fpTemp from UserFingerprint where sid=:1");
  q.bind(1, sid);
  while (q.executeStep()) {
    FingerT f;
    f.handNo = q.getColumn(0).getInt();
    f.fingerNo = q.getColumn(1).getInt();
    f.fpTemp = columnBytes(q.getColumn(2));
    out->push_back(f);
  }
}

// An empty template is stored as an empty blob rather than NULL.
inline void insertTemplate(SQLite::Database& db, const std::string& sid, const char* data, int length, int hand,
                           int finger) {
  SQLite::Statement q(db, "insert into UserFingerprint(sid, fpTemp, handNo, fingerNo) values (:1, :2, :3, :4);");
  q.bind(1, sid);
  static const char kEmpty = 0;
  q.bind(2, data && length > 0 ? static_cast<const void*>(data) : &kEmpty, length > 0 ? length : 0);
  q.bind(3, hand);
  q.bind(4, finger);
  q.exec();
}

inline void deleteTemplate(SQLite::Database& db, const std::string& sid, int hand, int finger) {
  SQLite::Statement q(db, "delete from UserFingerprint where sid=:1 and handNo=:2 and fingerNo=:3;");
  bindFinger(q, sid, hand, finger);
  q.exec();
}

// The first row of q's (sid, account, psw, isFpLoginOn, createdOn, modifiedOn) as
// "sid", "account", "psw", "fpLoginOn", "createdOn", "modifiedOn"; an empty object when none.
inline JsonObject userJson(SQLite::Statement& q) {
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

// The user owning the template row templateId.
inline JsonObject userJsonByTemplateId(SQLite::Database& db, int64_t templateId) {
  SQLite::Statement q(db,
                      "select u.sid, u.account, u.psw, u.isFpLoginOn, u.createdOn, u.modifiedOn from ComputerUser u, "
                      "UserFingerprint fp where u.sid=fp.sid and fp.fpTempId=:1");
  q.bind(1, static_cast<int64_t>(templateId));
  return userJson(q);
}

// {"sid": sid, "fpAry": [one object per template row of sid, without the template]}.
inline JsonObject fingerprintsJsonOfSid(SQLite::Database& db, const std::string& sid) {
  SQLite::Statement q(db,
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
}

}  // namespace tessaly::dbrows
