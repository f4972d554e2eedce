#include "app/services/dbschema.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sys/stat.h>

#include <cstdio>
#include <exception>

extern "C" int sqlite3_key(sqlite3* db, const void* key, int length);

namespace tessaly {

const char* databaseSchemaSql() {
  return "create table ComputerUser ("
         " userIndex integer not null unique,"
         " sid text not null unique,"
         " account text,"
         " psw text,"
         " isFpLoginOn integer not null default 0,"
         " createdOn text,"
         " modifiedOn text);"
         "create table UserFingerprint ("
         " fpTempId integer primary key autoincrement,"
         " sid text not null,"
         " fpTemp blob,"
         " handNo integer not null,"
         " fingerNo integer not null,"
         " nStatus integer,"
         " createdOn text,"
         " modifiedOn text,"
         " unique (sid, handNo, fingerNo));"
         "create table UserIndex (userIndex integer primary key);"
         "create table Devices (duid text);"
         "create table DbInfo (ver text);";
}

bool createDatabase(const std::string& path, const std::string& keyBytes, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (error) *error = path + " exists";
    return false;
  }
  try {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    if (!keyBytes.empty() && sqlite3_key(db.getHandle(), keyBytes.data(), static_cast<int>(keyBytes.size())) != 0)
      throw std::runtime_error("the key was refused");
    SQLite::Transaction t(db);
    db.exec(databaseSchemaSql());
    SQLite::Statement slot(db, "insert into UserIndex(userIndex) values (:1)");
    for (int i = 0; i < 100; ++i) {
      slot.bind(1, i);
      slot.exec();
      slot.reset();
    }
    db.exec("insert into DbInfo(ver) values ('1.0')");
    t.commit();
    return true;
  } catch (const std::exception& e) {
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    if (error) *error = "cannot make the database " + path + ": " + e.what();
    return false;
  }
}

}  // namespace tessaly
