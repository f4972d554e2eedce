// DbHelper: the desktop program's access to its enciphered database Velorin.db (SQLCipher
// through SQLiteCpp). Every operation catches the database error itself, writes
// "exception: <text>" as a line to the standard output, rolls back its open transaction and
// returns its default result; no operation throws. Every outside value is bound as a parameter.
//
// Passwords are handed in as UTF-8 and stored sealed to the machine (app/services/storedpassword.h):
// the desktop program can write a user's password but never read one back. A password that cannot
// be sealed is not stored (the operation reports the error and returns false).
//
// One DbHelper is shared by the GUI thread and the fingerprint workers: each operation runs
// under the object's lock, so one thread's transaction never takes in another thread's statements.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/util/jsonobject.h"

namespace SQLite {
class Database;
}
struct sqlite3;

// One user row as the desktop program reads it. The empty record has an empty sid.
struct UserRecord {
  std::string sid;
  int32_t userIndex = 0;
  std::string account;
  std::string createdOn;
};

// A user row to add.
struct NewUserRecord {
  std::string sid;
  std::string account;
  std::string psw;  // UTF-8, stored sealed
  int32_t isFpLoginOn = 0;
  std::string createdOn;   // local time "yyyy-MM-dd hh:mm:ss"
  std::string modifiedOn;  // callers pass ""
};

// One stored template.
struct Finger {
  std::string sid;
  std::string fpTemp;  // template bytes
  int32_t userIndex = 0;
  int32_t handNo = 0;
  int32_t fingerNo = 0;
};

class DbHelper {
 public:
  // The process-wide object on <program folder>/data/Velorin.db, made on first use.
  static DbHelper* instance();

  // Opens an existing database file read-write and keys it with the machine's database key
  // (app/services/dbkey.h). Never throws: a missing file, a wrong key or a file that is not a
  // database leaves the object closed with openError() set; its operations then write
  // "exception: database not open: <reason>" and return their defaults.
  explicit DbHelper(const std::string& path);
  // The same with the key bytes given (the keying call gets all of them, a trailing zero
  // included); empty key bytes open the file without a key.
  DbHelper(const std::string& path, const std::string& keyBytes);
  ~DbHelper();
  DbHelper(const DbHelper&) = delete;
  DbHelper& operator=(const DbHelper&) = delete;

  bool isOpen() const { return db_ != nullptr; }
  const std::string& openError() const { return openError_; }
  const std::string& path() const { return path_; }
  // The file that instance() opens.
  static std::string defaultPath();
  // Opens defaultPath()'s file on a thread of its own (once; the desktop program calls it first
  // thing, so the key's derivation runs beside the program's start). instance() takes that
  // connection when the file is still the one it opened (same inode, size and time), and opens
  // the file anew otherwise (a restore replaced it). dropPreparedInstance waits for the thread
  // and closes a connection instance() did not take.
  static void prepareInstance();
  static void dropPreparedInstance();
  // The thread of prepareInstance has ended (false when none runs or its result was taken).
  static bool preparedInstanceReady();

  UserRecord currentUser();
  UserRecord userBySid(const std::string& sid);
  UserRecord userByIndex(int userIndex);
  bool userExists(const std::string& sid);
  int nextFreeUserIndex();
  bool insertUser(NewUserRecord user);
  // The row of a user whose password (UTF-8) was just checked: fingerprint logon on, created now.
  bool insertCheckedUser(const std::string& sid, const std::string& account, const std::string& pswUtf8);
  bool setFpLoginOn(const std::string& sid, bool on);
  bool isFpLoginOn(const std::string& sid);
  // psw: UTF-8; stored sealed (a row of an earlier installation is sealed from then on).
  bool updatePassword(const std::string& sid, const std::string& psw);

  int fingerprintCountOfUser(const std::string& sid);
  int fingerprintCount();
  bool fingerprintExists(const std::string& sid, int hand, int finger);
  Finger templateOf(const std::string& sid, int hand, int finger);
  std::vector<Finger> allFingerprints();
  // The number of allFingerprints' rows a module holds: hand 0 or 1, finger 1 to 5 and a page
  // (FingerPrintService::templateIdOf) from 0 to 999, counted without reading a template.
  int moduleFingerprintCount();
  // createdOn / modifiedOn are accepted for the callers' sake and not written.
  bool insertFingerprint(const std::string& sid, const char* data, int length, int hand, int finger,
                         const std::string& createdOn = std::string(), const std::string& modifiedOn = std::string());
  bool deleteFingerprint(const std::string& sid, int hand, int finger);
  // A re-enrolled finger: deletes the finger's old row and inserts the new template in one
  // transaction, so a failure keeps the old template.
  bool replaceFingerprint(const std::string& sid, const char* data, int length, int hand, int finger);

  std::string deviceUid();
  // Keeps exactly one Devices row holding uid. The failure marker "FAILED" of a module
  // identifier read is never stored: the call then changes nothing.
  void replaceDeviceUid(const std::string& uid);

  // Operations that the rest of the program does not call.
  bool refillUserIndex();
  bool databaseFileExists();
  // The user owning a template row; an empty object when there is none.
  JsonObject userJsonByTemplateId(int64_t templateId);
  // {"sid": sid, "fpAry": [one object per template row of the sid]}.
  JsonObject fingerprintsJsonOfSid(const std::string& sid);
  std::vector<Finger> fingerprintsOfSid(const std::string& sid);
  std::string dbVersion();

 private:
  void open(const std::string& keyBytes);
  // Keys a new connection on path_: the raw key with the file's salt, else the passphrase.
  bool keyConnection(sqlite3* handle, const std::string& keyBytes);
  // SQLCipher's raw key for the passphrase and salt, with a debug line of its time.
  static std::string deriveRawKey(const std::string& passphrase, const unsigned char* salt);
  template <typename R, typename F>
  R guarded(R fallback, F&& body);
  UserRecord userBySidLocked(const std::string& sid);
  bool userExistsLocked(const std::string& sid);

  std::recursive_mutex mutex_;
  std::unique_ptr<SQLite::Database> db_;
  std::string path_;
  std::string openError_;
  UserRecord current_;
};

// Display names of a hand ("0", "1") and of a finger ("1" to "5"); "" for any other text.
QString handDisplayName(const QString& hand);
QString fingerDisplayName(const QString& finger);
