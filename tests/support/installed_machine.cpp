/*
 * Builds an installed product for a test by running the real install tool on a temporary machine,
 * then adds accounts, database rows and a simulated module as the options ask. The constructor
 * prepares accounts and database; startModule() later launches the simulator and opens the SDK,
 * which the page and enrolment helpers need. RawDb works on the same enciphered file beside
 * DbHelper, so a test can check what is really stored. The environment variables set here belong
 * to the whole process, so two of these machines alive at once would overwrite each other's.
 */
#include "tests/support/installed_machine.h"

#include <stdlib.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include "app/services/dbhelper.h"
#include "app/services/dbkey.h"
#include "app/services/fingerprintservice.h"
#include "app/services/storedpassword.h"
#include "platform/accounts.h"
#include "platform/paths.h"
#include "tests/support/other_account.h"
#include "tests/support/qt_wait.h"
#include "touchlink/touchlink.h"

// Declared by hand with C linkage, since the usual SQLite header leaves it out; linking needs an
// SQLite library built with encryption.
extern "C" int sqlite3_key(sqlite3* db, const void* key, int length);

namespace testsupport {

InstalledMachine::InstalledMachine(Install options) : users_(options.withUsers), logon_(!options.logonName.empty()) {
  std::vector<std::string> args = {"install"};
  args.insert(args.end(), options.installArgs.begin(), options.installArgs.end());
  status = machineTool(args, &output);
  // ASSERT macros return from the function and cannot be used in a constructor, so a failed step
  // is recorded and the construction goes on.
  EXPECT_EQ(status, 0) << output;
  folder = platform::linuxPath("C:\\Program Files\\KOVATech\\Tessaly");
  dbPath = folder + "/data/Velorin.db";
  langDir = folder + "/Cred/lang";
  if (options.withSimulator) sim_ = std::make_unique<Modsim>(machine, options.links);
  if (logon_) {
    std::string error, out;
    EXPECT_TRUE(platform::addAccount(options.logonName, options.logonPassword, false, options.logonGroups, 0, &error))
        << error;
    // Run as root, the test's desktop program runs as the ordinary Linux user kSecondUid
    // (tests/startup/tessaly_process.h), the account's recorded user.
    std::vector<std::string> sessionUser = {"session-user", options.logonName};
    if (::geteuid() == 0) {
      sessionUser.insert(sessionUser.end(), {"--linux-user", std::to_string(kSecondUid)});
      // The folder comes from mkdtemp with mode 0700, which would keep the second Linux user out
      // of everything below it.
      letEveryoneReach(machine.dir());
    }
    EXPECT_EQ(machineTool(sessionUser, &out), 0) << out;
    ::setenv("TESSALY_USER", options.logonName.c_str(), 1);
  }
  // Without users() db stays null and both slots stay -1. With logon() as well, alice replaces the
  // logon name in TESSALY_USER from here on.
  if (!users_) return;
  ::setenv("TESSALY_PROGRAM_DIR", folder.c_str(), 1);
  std::string error;
  EXPECT_TRUE(platform::addAccount("alice", "alice-pw", false, {}, 0, &error)) << error;
  EXPECT_TRUE(platform::addAccount("bob", "bob-pw", false, {}, 0, &error)) << error;
  ::setenv("TESSALY_USER", "alice", 1);
  aliceSid = platform::accountSidString("alice");
  bobSid = platform::accountSidString("bob");
  db = std::make_unique<DbHelper>(dbPath);
  EXPECT_TRUE(db->isOpen()) << db->openError();
  for (auto* user : {&aliceSid, &bobSid}) {
    NewUserRecord row;
    row.sid = *user;
    row.account = user == &aliceSid ? "alice" : "bob";
    row.createdOn = "2026-12-31 09:00:00";
    EXPECT_TRUE(db->insertUser(row));
  }
  // The rows above are inserted without an index set here, so the slots are read back from the
  // database. They are what a test passes to enrolFinger() as slot.
  aliceSlot = db->userBySid(aliceSid).userIndex;
  bobSlot = db->userBySid(bobSid).userIndex;
  EXPECT_NE(aliceSlot, bobSlot);
}

InstalledMachine::~InstalledMachine() {
  // Both go before the implicit destruction of machine, whose folder holds the simulator's socket
  // and the database file.
  sim_.reset();
  db.reset();
  if (users_ || logon_) ::unsetenv("TESSALY_USER");
  if (users_) {
    ::unsetenv("TESSALY_PROGRAM_DIR");
  }
}

void InstalledMachine::addUser(const std::string& name, const std::string& password,
                               const std::vector<std::string>& groups, bool disabled) {
  std::string error;
  // ASSERT_TRUE leaves only this function: the caller runs on after a failure unless it checks
  // HasFatalFailure().
  ASSERT_TRUE(platform::addAccount(name, password, disabled, groups, 0, &error)) << error;
}

std::string InstalledMachine::storedPassword(const std::string& sid) const {
  std::optional<std::string> column = RawDb(dbPath, true).pswColumn(sid);
  if (!column) return "<no row>";
  std::string plain;
  if (!tessaly::isSealedPassword(*column)) return "<not sealed>";
  return tessaly::openSealedPassword(*column, &plain) ? plain : std::string("<does not open>");
}

RawDb::RawDb(const std::string& path, bool readOnly)
    : db(path, readOnly ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE) {
  const std::string key = tessaly::databaseKeyBytes();
  // The key must be set before the first statement touches the file. Setting it does not test it,
  // so a wrong key shows only when a later query fails. The length is passed because the key is
  // bytes, not a terminated string.
  sqlite3_key(db.getHandle(), key.data(), static_cast<int>(key.size()));
}

void RawDb::addRow(int userIndex, const std::string& sid, const std::string& account, const std::string& psw) {
  SQLite::Statement q(db,
                      "insert into ComputerUser(userIndex, sid, account, psw, isFpLoginOn, createdOn, modifiedOn) "
                      "values (?, ?, ?, ?, 1, '2026-12-31 09:00:00', '')");
  q.bind(1, userIndex);
  q.bind(2, sid);
  q.bind(3, account);
  q.bind(4, psw);
  q.exec();
}

std::optional<std::string> RawDb::pswColumn(const std::string& sid) {
  SQLite::Statement q(db, "select psw from ComputerUser where sid=?");
  q.bind(1, sid);
  // Only a missing row gives nullopt; a null psw comes back as an empty string.
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn(0).getString();
}

std::string RawDb::rawPsw(const std::string& sid) { return pswColumn(sid).value_or("<no row>"); }

std::string RawDb::psw(const std::string& sid) {
  std::optional<std::string> column = pswColumn(sid);
  if (!column) return "<no row>";
  std::string plain;
  if (!tessaly::isSealedPassword(*column)) return *column;
  return tessaly::openSealedPassword(*column, &plain) ? plain : std::string("<does not open>");
}

std::vector<std::string> RawDb::pswColumns() {
  std::vector<std::string> values;
  SQLite::Statement q(db, "select psw from ComputerUser order by userIndex");
  while (q.executeStep()) values.push_back(q.getColumn(0).getString());
  return values;
}

int RawDb::count(const std::string& sql) {
  SQLite::Statement q(db, sql);
  return q.executeStep() ? q.getColumn(0).getInt() : -1;
}

std::string RawDb::text(const std::string& sql, const std::string& bind) {
  SQLite::Statement q(db, sql);
  q.bind(1, bind);
  return q.executeStep() ? q.getColumn(0).getString() : std::string("<no row>");
}

void RawDb::refuseInserts(const std::string& table) {
  // The trigger is stored in the database file, so it stops inserts from other connections too,
  // including db. Its name comes from the table, so a second call for the same table throws. The
  // table name is spliced into the SQL and must be a plain identifier.
  db.exec("create trigger refuse_" + table + " before insert on " + table +
          " begin select raise(abort, 'refused by the test'); end;");
}

::testing::AssertionResult InstalledMachine::startModule(const std::string& uid) {
  if (!sim_) return ::testing::AssertionFailure() << "no simulator asked for";
  if (!sim_->start()) return ::testing::AssertionFailure() << sim_->error();
  if (!sim_->ok("uid " + uid)) return ::testing::AssertionFailure() << "the simulator takes no uid " << uid;
  if (db) {
    db->replaceDeviceUid(uid);
  } else {
    DbHelper own(dbPath);
    if (!own.isOpen()) return ::testing::AssertionFailure() << own.openError();
    own.replaceDeviceUid(uid);
  }
  int rc = KOVA_Initialize("", 0);
  if (rc != 0) return ::testing::AssertionFailure() << "KOVA_Initialize: " << rc;
  return ::testing::AssertionSuccess();
}

int machineTool(const std::vector<std::string>& args, std::string* out, const std::string& input) {
  std::string o;
  int rc = runToolWithInput(toolPath("tessaly-machine"), args, input, &o);
  if (out) *out = o;
  return rc;
}

::testing::AssertionResult addUserRow(DbHelper& db, const std::string& account, const std::string& psw) {
  NewUserRecord row;
  row.sid = platform::accountSidString(account);
  row.account = account;
  row.psw = psw;
  row.isFpLoginOn = 1;
  row.createdOn = "2026-12-31 09:00:00";
  // An empty SID is taken as an unknown account, so no row without an owner reaches the table.
  if (row.sid.empty()) return ::testing::AssertionFailure() << "no account " << account;
  if (!db.insertUser(row)) return ::testing::AssertionFailure() << "the row of " << account << " was not stored";
  return ::testing::AssertionSuccess();
}

std::string readPage(int page) {
  std::vector<unsigned char> buffer(900, 0);
  unsigned char* storage = buffer.data();
  // length goes in as the buffer's size and is read afterwards as the template's size, so the
  // result is cut to the bytes reported, such as 512 of 900.
  int length = 900;
  if (KOVA_ReadTemplate(page, &storage, &length) != 0) return std::string();
  return std::string(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(length));
}

int moduleCount() {
  int count = -1;
  return KOVA_GetEnrollCount(&count) == 0 ? count : -1;
}

::testing::AssertionResult enrolFinger(Modsim& sim, DbHelper& db, const std::string& finger, const std::string& sid,
                                       int slot, int hand, int fingerNo, std::string* tmpl) {
  const int page = FingerPrintService::templateIdOf(slot, hand, fingerNo);
  if (!sim.ok("place " + finger)) return ::testing::AssertionFailure() << "the simulator places no " << finger;
  const int enrolled = KOVA_Enroll(page, nullptr);
  // Lifted before enrolled is checked, so a failed enrolment leaves no finger on the sensor for
  // the next step.
  if (!sim.ok("lift")) return ::testing::AssertionFailure() << "the simulator lifts no " << finger;
  if (enrolled != 0) return ::testing::AssertionFailure() << "KOVA_Enroll gave " << enrolled << " for " << finger;
  const std::string read = readPage(page);
  // Filled before the size and storage checks, so a caller can look at the template even when one
  // of them fails.
  if (tmpl) *tmpl = read;
  if (read.size() != 512u)
    return ::testing::AssertionFailure() << "page " << page << " holds " << read.size() << " bytes";
  if (!sid.empty() && !db.insertFingerprint(sid, read.data(), static_cast<int>(read.size()), hand, fingerNo))
    return ::testing::AssertionFailure() << "the template of " << finger << " was not stored";
  return ::testing::AssertionSuccess();
}

bool waitForWorkerGone(FingerPrintService& service, int timeoutMs) {
  // Both conditions must hold in the same poll: a free mutex alone could be a gap between two uses
  // by a worker that still runs.
  return waitUntil([&] { return !service.deviceMutex().heldInProcess() && service.serviceMode() == kModeIdle; },
                   timeoutMs);
}

}  // namespace testsupport
