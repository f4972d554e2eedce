#include "app/services/dbhelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>

#include <SQLiteCpp/SQLiteCpp.h>
#include <openssl/crypto.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <thread>

#include "app/services/accounthelper.h"
#include "app/services/dbkey.h"
#include "app/services/dbrawkey.h"
#include "app/services/dbrows.h"
#include "app/services/storedpassword.h"
#include "app/util/programfolder.h"

namespace dbrows = tessaly::dbrows;

namespace {

// Waits for the other program's lock on the file instead of failing at once.
constexpr int kBusyTimeoutMs = 3000;
// SQLite's primary result code of a broken constraint (SQLITE_CONSTRAINT; SQLCipher's sqlite3.h
// cannot be included beside SQLiteCpp's headers).
constexpr int kSqliteConstraint = 19;

void writeLine(const std::string& line) {
  std::string l = line + "\n";
  std::fwrite(l.data(), 1, l.size(), stdout);
  std::fflush(stdout);
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first row of q's (sid, userIndex, account[, createdOn]); the empty record when none.
UserRecord readUser(SQLite::Statement& q) {
  UserRecord r;
  if (q.executeStep()) {
    r.sid = dbrows::columnBytes(q.getColumn(0));
    r.userIndex = q.getColumn(1).getInt();
    r.account = dbrows::columnBytes(q.getColumn(2));
    if (q.getColumnCount() > 3) r.createdOn = dbrows::columnBytes(q.getColumn(3));
  }
  return r;
}

// The lowest user slot that no user holds; -1 when all are taken.
int freeUserSlot(SQLite::Database& db) {
  SQLite::Statement q(db,
                      "select ui.userIndex from UserIndex ui where ui.userIndex not in (select cu.userIndex "
                      "from ComputerUser cu) order by ui.userIndex asc limit 1");
  return q.executeStep() ? q.getColumn(0).getInt() : -1;
}

}  // namespace

template <typename R, typename F>
R DbHelper::guarded(R fallback, F&& body) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!db_) {
    writeLine("exception: database not open: " + openError_);
    return fallback;
  }
  try {
    return body();
  } catch (const std::exception& e) {
    writeLine(std::string("exception: ") + e.what());
  } catch (...) {
    writeLine("exception: unknown error");
  }
  return fallback;
}

namespace {

// The file as it was when the prepared connection opened it.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {};
  static FileIdentity of(const std::string& path) {
    FileIdentity id;
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) return id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    return id;
  }
  bool operator==(const FileIdentity& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

struct PreparedDb {
  std::string path;
  FileIdentity identity;
  std::unique_ptr<DbHelper> db;
};

std::mutex g_preparedLock;
std::future<PreparedDb> g_prepared;

std::future<PreparedDb> takePrepared() {
  std::lock_guard<std::mutex> guard(g_preparedLock);
  return std::move(g_prepared);
}

// The connection prepareInstance opened, when it is open on the file instance() opens as that
// file is now; null otherwise.
DbHelper* adoptPrepared() {
  std::future<PreparedDb> prepared = takePrepared();
  if (!prepared.valid()) return nullptr;
  PreparedDb p = prepared.get();
  if (!p.db || !p.db->isOpen() || p.path != DbHelper::defaultPath() || !(p.identity == FileIdentity::of(p.path)))
    return nullptr;
  return p.db.release();
}

}  // namespace

void DbHelper::prepareInstance() {
  std::lock_guard<std::mutex> guard(g_preparedLock);
  if (g_prepared.valid()) return;
  g_prepared = std::async(std::launch::async, [] {
    // OpenSSL's start beside the key's derivation.
    std::thread crypto(tessaly::prepareSqlcipherCrypto);
    PreparedDb p;
    p.path = defaultPath();
    p.identity = FileIdentity::of(p.path);
    p.db = std::make_unique<DbHelper>(p.path);
    crypto.join();
    return p;
  });
}

bool DbHelper::preparedInstanceReady() {
  std::lock_guard<std::mutex> guard(g_preparedLock);
  return g_prepared.valid() && g_prepared.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void DbHelper::dropPreparedInstance() {
  std::future<PreparedDb> prepared = takePrepared();
  if (prepared.valid()) prepared.get();
}

std::string DbHelper::deriveRawKey(const std::string& passphrase, const unsigned char* salt) {
  QElapsedTimer timer;
  timer.start();
  std::string raw = tessaly::sqlcipherRawKey(passphrase, salt);
  qDebug().noquote() << QStringLiteral("database key: %1 rounds derived in %2 ms")
                            .arg(tessaly::kSqlcipherKdfRounds)
                            .arg(static_cast<double>(timer.nsecsElapsed()) / 1e6, 0, 'f', 2);
  return raw;
}

DbHelper* DbHelper::instance() {
  static DbHelper* helper = [] {
    DbHelper* prepared = adoptPrepared();
    return prepared ? prepared : new DbHelper(defaultPath());
  }();
  return helper;
}

std::string DbHelper::defaultPath() {
  return (programFolder() + QStringLiteral("/data/Velorin.db")).toUtf8().toStdString();
}

DbHelper::DbHelper(const std::string& path) : path_(path) {
  open(tessaly::databaseKeyBytes());
  if (db_) current_ = userBySid(userSidString());
}

DbHelper::DbHelper(const std::string& path, const std::string& keyBytes) : path_(path) {
  open(keyBytes);
  if (db_) current_ = userBySid(userSidString());
}

DbHelper::~DbHelper() = default;

bool DbHelper::keyConnection(sqlite3* handle, const std::string& keyBytes) {
  // SQLCipher's own derivation from the passphrase gives the same key (tests/data/dbrawkey_test.cpp)
  // in twice the time; a file whose salt cannot be read is keyed with the passphrase.
  unsigned char salt[tessaly::kSqlcipherSaltBytes];
  if (!tessaly::readDatabaseSalt(path_, salt))
    return sqlite3_key(handle, keyBytes.data(), static_cast<int>(keyBytes.size())) == 0;
  std::string raw = deriveRawKey(keyBytes, salt);
  const bool ok = sqlite3_key(handle, raw.data(), static_cast<int>(raw.size())) == 0;
  OPENSSL_cleanse(&raw[0], raw.size());
  return ok;
}

void DbHelper::open(const std::string& keyBytes) {
  if (!fileExists(path_)) {
    openError_ = "the database file " + path_ + " does not exist";
    writeLine("exception: " + openError_);
    return;
  }
  try {
    auto db = std::make_unique<SQLite::Database>(path_, SQLite::OPEN_READWRITE | SQLite::OPEN_FULLMUTEX);
    if (!keyBytes.empty() && !keyConnection(db->getHandle(), keyBytes)) throw std::runtime_error("the key was refused");
    db->setBusyTimeout(kBusyTimeoutMs);
    // The key is only checked when the first page is read.
    SQLite::Statement check(*db, "select count(*) from sqlite_master");
    check.executeStep();
    db_ = std::move(db);
  } catch (const std::exception& e) {
    openError_ = "cannot open the database " + path_ + " (wrong key or not a database): " + e.what();
    writeLine("exception: " + openError_);
  }
}

UserRecord DbHelper::currentUser() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (current_.sid.empty()) current_ = userBySid(userSidString());
  return current_;
}

UserRecord DbHelper::userBySidLocked(const std::string& sid) {
  SQLite::Statement q(*db_, "select sid, userIndex, account, createdOn from ComputerUser where sid=:1");
  q.bind(1, sid);
  return readUser(q);
}

UserRecord DbHelper::userBySid(const std::string& sid) {
  return guarded(UserRecord(), [&] { return userBySidLocked(sid); });
}

UserRecord DbHelper::userByIndex(int userIndex) {
  return guarded(UserRecord(), [&] {
    SQLite::Statement q(*db_, "select sid, userIndex, account from ComputerUser where userIndex=:1");
    q.bind(1, userIndex);
    return readUser(q);
  });
}

bool DbHelper::userExistsLocked(const std::string& sid) {
  int count = dbrows::userCount(*db_, sid);
  if (count >= 1) {
    writeLine("count: " + std::to_string(count));
    return true;
  }
  return false;
}

bool DbHelper::userExists(const std::string& sid) {
  return guarded(false, [&] { return userExistsLocked(sid); });
}

int DbHelper::nextFreeUserIndex() {
  return guarded(-1, [&] { return freeUserSlot(*db_); });
}

bool DbHelper::insertUser(NewUserRecord user) {
  // The password is stored sealed to the machine (a failure to seal stores nothing); the plain
  // copy is wiped once sealed.
  std::string psw;
  // The slot is chosen inside the insert's transaction, which takes the write lock at once, so
  // another program adding a user at the same time cannot choose it as well. A collision all the
  // same (a writer that chose its slot outside such a transaction) is tried once more.
  auto attempt = [&]() -> int {
    SQLite::Transaction t(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    int slot = freeUserSlot(*db_);
    if (slot < 0 || slot >= 100) return 0;
    SQLite::Statement q(*db_,
                        "insert into ComputerUser(userIndex, sid, account, psw, isFpLoginOn, createdOn, "
                        "modifiedOn) values (:1, :2, :3, :4, :5, :6, :7)");
    q.bind(1, slot);
    q.bind(2, user.sid);
    q.bind(3, user.account);
    q.bind(4, psw);
    q.bind(5, user.isFpLoginOn);
    q.bind(6, user.createdOn);
    q.bind(7, user.modifiedOn);
    q.exec();
    t.commit();
    return 1;
  };
  return guarded(false, [&] {
    psw = tessaly::sealedPasswordColumn(user.psw);
    if (!user.psw.empty()) sodium_memzero(&user.psw[0], user.psw.size());
    try {
      return attempt() == 1;
    } catch (const SQLite::Exception& e) {
      if (e.getErrorCode() != kSqliteConstraint || dbrows::userCount(*db_, user.sid) > 0) throw;
      writeLine(std::string("exception: ") + e.what() + "; trying once more");
    }
    return attempt() == 1;
  });
}

bool DbHelper::insertCheckedUser(const std::string& sid, const std::string& account, const std::string& pswUtf8) {
  NewUserRecord row;
  row.sid = sid;
  row.account = account;
  row.psw = pswUtf8;
  row.isFpLoginOn = 1;
  row.createdOn = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
  const bool inserted = insertUser(row);  // wipes its own copy of the password
  if (!row.psw.empty()) sodium_memzero(&row.psw[0], row.psw.size());
  return inserted;
}

bool DbHelper::setFpLoginOn(const std::string& sid, bool on) {
  return guarded(false, [&] {
    if (!userExistsLocked(sid)) return false;
    return dbrows::inTransaction(*db_, [&] {
      SQLite::Statement q(*db_, "update ComputerUser set isFpLoginOn=:1 where sid=:2");
      q.bind(1, on ? 1 : 0);
      q.bind(2, sid);
      q.exec();
    });
  });
}

bool DbHelper::isFpLoginOn(const std::string& sid) {
  return guarded(false, [&] { return dbrows::isFpLoginOn(*db_, sid); });
}

bool DbHelper::updatePassword(const std::string& sid, const std::string& psw) {
  return guarded(false, [&] {
    if (!userExistsLocked(sid)) return false;
    return dbrows::inTransaction(*db_, [&] { dbrows::updatePassword(*db_, sid, psw); });
  });
}

int DbHelper::fingerprintCountOfUser(const std::string& sid) {
  return guarded(0, [&] {
    SQLite::Statement q(*db_, "select count(1) from UserFingerprint where sid=:1");
    q.bind(1, sid);
    return q.executeStep() ? q.getColumn(0).getInt() : 0;
  });
}

int DbHelper::fingerprintCount() {
  return guarded(0, [&] {
    SQLite::Statement q(*db_, "select count(1) from UserFingerprint");
    return q.executeStep() ? q.getColumn(0).getInt() : 0;
  });
}

bool DbHelper::fingerprintExists(const std::string& sid, int hand, int finger) {
  return guarded(false, [&] { return dbrows::templateCount(*db_, sid, hand, finger) > 0; });
}

Finger DbHelper::templateOf(const std::string& sid, int hand, int finger) {
  Finger none;
  none.handNo = -1;
  return guarded(none, [&] {
    Finger f;
    return dbrows::readTemplate(*db_, sid, hand, finger, &f) ? f : none;
  });
}

std::vector<Finger> DbHelper::allFingerprints() {
  std::vector<Finger> list;
  guarded(0, [&] {
    SQLite::Statement q(*db_,
                        " select fp.handNo, fp.fingerNo, fp.fpTemp, cu.userIndex from ComputerUser cu, "
                        "UserFingerprint fp where cu.sid=fp.sid ");
    while (q.executeStep()) {
      Finger f;
      f.handNo = q.getColumn(0).getInt();
      f.fingerNo = q.getColumn(1).getInt();
      f.fpTemp = dbrows::columnBytes(q.getColumn(2));
      f.userIndex = q.getColumn(3).getInt();
      list.push_back(f);
    }
    return 0;
  });
  return list;
}

int DbHelper::moduleFingerprintCount() {
  // The page rule of encodeTemplatePage (templatepages.h): page 1000 is kept on page 0.
  return guarded(0, [&] {
    SQLite::Statement q(*db_,
                        "select count(*) from ComputerUser cu, UserFingerprint fp where cu.sid=fp.sid "
                        "and fp.handNo in (0, 1) and fp.fingerNo between 1 and 5 "
                        "and cu.userIndex * 10 + case fp.handNo when 0 then 6 - fp.fingerNo else 5 + fp.fingerNo end "
                        "between 0 and 1000");
    return q.executeStep() ? q.getColumn(0).getInt() : 0;
  });
}

bool DbHelper::insertFingerprint(const std::string& sid, const char* data, int length, int hand, int finger,
                                 const std::string&, const std::string&) {
  return guarded(false, [&] {
    return dbrows::inTransaction(*db_, [&] { dbrows::insertTemplate(*db_, sid, data, length, hand, finger); });
  });
}

bool DbHelper::deleteFingerprint(const std::string& sid, int hand, int finger) {
  return guarded(false,
                 [&] { return dbrows::inTransaction(*db_, [&] { dbrows::deleteTemplate(*db_, sid, hand, finger); }); });
}

bool DbHelper::replaceFingerprint(const std::string& sid, const char* data, int length, int hand, int finger) {
  return guarded(false, [&] {
    return dbrows::inTransaction(*db_, [&] {
      dbrows::deleteTemplate(*db_, sid, hand, finger);
      dbrows::insertTemplate(*db_, sid, data, length, hand, finger);
    });
  });
}

std::string DbHelper::deviceUid() {
  return guarded(std::string(), [&] { return dbrows::deviceUid(*db_); });
}

void DbHelper::replaceDeviceUid(const std::string& uid) {
  if (uid == "FAILED") return;
  guarded(0, [&] {
    SQLite::Transaction t(*db_);
    db_->exec("delete from Devices");
    SQLite::Statement q(*db_, "insert into Devices(duid) values (:1);");
    q.bind(1, uid);
    q.exec();
    t.commit();
    return 0;
  });
}

bool DbHelper::refillUserIndex() {
  return guarded(false, [&] {
    SQLite::Transaction t(*db_);
    db_->exec("delete from UserIndex");
    SQLite::Statement q(*db_, "insert into UserIndex(userIndex) values (:1);");
    for (int i = 0; i < 100; ++i) {
      q.bind(1, i);
      q.exec();
      q.reset();
      q.clearBindings();
    }
    t.commit();
    return true;
  });
}

bool DbHelper::databaseFileExists() {
  std::FILE* f = std::fopen(path_.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

JsonObject DbHelper::userJsonByTemplateId(int64_t templateId) {
  return guarded(JsonObject(), [&] { return dbrows::userJsonByTemplateId(*db_, templateId); });
}

JsonObject DbHelper::fingerprintsJsonOfSid(const std::string& sid) {
  return guarded(JsonObject(), [&] { return dbrows::fingerprintsJsonOfSid(*db_, sid); });
}

std::vector<Finger> DbHelper::fingerprintsOfSid(const std::string& sid) {
  std::vector<Finger> list;
  guarded(0, [&] {
    dbrows::appendFingerprintsOfSid(*db_, sid, &list);
    return 0;
  });
  return list;
}

std::string DbHelper::dbVersion() {
  return guarded(std::string("-1"), [&] {
    SQLite::Statement q(*db_, "select ver from DbInfo limit 1");
    return q.executeStep() ? dbrows::columnBytes(q.getColumn(0)) : std::string("-1");
  });
}

QString handDisplayName(const QString& hand) {
  if (hand == QLatin1String("0")) return QCoreApplication::translate("DbHelper", "左手");
  if (hand == QLatin1String("1")) return QCoreApplication::translate("DbHelper", "右手");
  return QString();
}

QString fingerDisplayName(const QString& finger) {
  static const char* const names[] = {QT_TRANSLATE_NOOP("DbHelper", "拇指"), QT_TRANSLATE_NOOP("DbHelper", "食指"),
                                      QT_TRANSLATE_NOOP("DbHelper", "中指"), QT_TRANSLATE_NOOP("DbHelper", "无名指"),
                                      QT_TRANSLATE_NOOP("DbHelper", "尾指")};
  bool ok = false;
  int n = finger.toInt(&ok);
  if (!ok || finger.size() != 1 || n < 1 || n > 5) return QString();
  return QCoreApplication::translate("DbHelper", names[n - 1]);
}
