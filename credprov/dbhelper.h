// The provider's access to the desktop program's enciphered database, found through the product
// key's "kova_dpath" value and keyed with the shared database key. Every operation handles the
// database error itself ("exception: " and the text to the standard output) and returns its
// default result. Values from outside are always bound as parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JsonObject;

namespace SQLite {
class Database;
}

namespace credprov {

struct LogonUserRecord {
  std::string sid;
  int userIndex = -1;
  std::string account;
  std::string psw;  // the column as stored: sealed, or in the clear from an earlier installation
  int isFpLoginOn = 0;
};

struct Finger {
  std::string sid;
  std::string fpTemp;
  int userIndex = -1;
  int handNo = -1;
  int fingerNo = -1;
};

class DbHelper {
 public:
  // The process-wide object, opened on first use (safe from any thread).
  static DbHelper& instance();

  std::string deviceUid();
  Finger templateOf(const std::string& sid, int hand, int finger);
  LogonUserRecord logonUserByIndex(int userIndex);
  bool userExists(const std::string& sid);
  // Stores password (UTF-8), sealed, as the row's psw for the account's SID; false when the
  // account has no row or the password cannot be sealed.
  bool updatePasswordOfAccount(const std::string& account, const std::string& password);

  // Kept with the class; nothing in the provider calls them yet.
  bool insertFingerprint(const std::string& sid, const std::string& templ, int hand, int finger);
  bool deleteFingerprint(const std::string& sid, int hand, int finger);
  bool fingerprintExists(const std::string& sid, int hand, int finger);
  bool isFpLoginOn(const std::string& sid);
  std::vector<Finger> fingerprintsOfSid(const std::string& sid);
  std::vector<Finger> loginTemplates();
  bool insertUserWithoutSlot(const std::string& sid, const std::string& account, const std::string& psw,
                             int isFpLoginOn, const std::string& createdOn, const std::string& modifiedOn);
  bool databaseFileExists() const;
  // "sid", "account", "psw", "fpLoginOn", "createdOn", "modifiedOn" of the row; empty when none.
  JsonObject userJsonBySid(const std::string& sid);
  // The same for the owner of the template row with that id.
  JsonObject userJsonByTemplateId(int64_t templateId);
  // "sid" and the array "fpAry" of the sid's template rows (without the templates).
  JsonObject fingerprintsJsonOfSid(const std::string& sid);

  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  // A connection of its own to the given file (tests and tools); instance() uses "kova_dpath".
  explicit DbHelper(const std::string& linuxPath);
  ~DbHelper();
  DbHelper(const DbHelper&) = delete;
  DbHelper& operator=(const DbHelper&) = delete;

 private:
  // body() on the open database; fallback when it is closed or body throws (reported).
  template <typename R, typename F>
  R guarded(R fallback, F&& body);

  std::string path_;
  std::unique_ptr<SQLite::Database> db_;
};

// The password of a psw column in UTF-16: a sealed one opened with the machine's private key
// (UTF-8 inside; "" when it cannot be opened), one of an earlier installation read as UTF-8 when
// its bytes are valid UTF-8, else in the ANSI code page.
std::u16string storedPasswordToWide(const std::string& column);

std::string handDisplayName(const std::string& hand);
std::string fingerDisplayName(const std::string& finger);

}  // namespace credprov
