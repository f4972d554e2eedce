// A machine of the test's own with the product installed by `tessaly-machine install` (the real
// enciphered database), and, as the test asks:
//   - users(): the local accounts alice and bob with their database rows, alice logged on
//     (TESSALY_USER) and the program folder exported (TESSALY_PROGRAM_DIR), the database open in
//     `db`;
//   - logon(name, password, groups): that local account made and logged on to the console session
//     (`tessaly-machine session-user`; run as root, with the ordinary Linux user kSecondUid of
//     other_account.h recorded as running its sessions) and exported as TESSALY_USER, for the
//     program run as a process;
//   - simulator(links): tessaly-modsim on the machine, started by startModule(), which also gives
//     the module the identifier the database records and opens the SDK on it.
//
//   testsupport::InstalledMachine m{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
//   testsupport::Modsim& sim = m.sim();
//   ASSERT_TRUE(m.startModule());
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/accounts.h"
#include "platform/paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"

// The desktop program's database helper (app/services/dbhelper.h) and fingerprint service
// (app/services/fingerprintservice.h).
class DbHelper;
class FingerPrintService;

namespace testsupport {

struct Install {
  std::vector<std::string> installArgs;  // more arguments for `tessaly-machine install`
  bool withUsers = false;
  bool withSimulator = false;
  ModsimLinks links;
  std::string logonName, logonPassword;
  std::vector<std::string> logonGroups;

  Install& args(std::vector<std::string> more) {
    installArgs = std::move(more);
    return *this;
  }
  Install& users() {
    withUsers = true;
    return *this;
  }
  Install& logon(std::string name, std::string password, std::vector<std::string> groups) {
    logonName = std::move(name);
    logonPassword = std::move(password);
    logonGroups = std::move(groups);
    return *this;
  }
  Install& simulator(ModsimLinks on) {
    withSimulator = true;
    links = std::move(on);
    return *this;
  }
};

class InstalledMachine {
 public:
  explicit InstalledMachine(Install options = Install());
  ~InstalledMachine();
  InstalledMachine(const InstalledMachine&) = delete;
  InstalledMachine& operator=(const InstalledMachine&) = delete;

  // Another local account (the machine's own accounts, not a database row).
  void addUser(const std::string& name, const std::string& password, const std::vector<std::string>& groups,
               bool disabled = false);

  // The password stored in the row of sid, read straight from the enciphered file and opened as
  // the system opens it; "<no row>", "<not sealed>" for a column in the clear, "<does not open>".
  std::string storedPassword(const std::string& sid) const;

  // The simulator asked for with Install::simulator().
  Modsim& sim() { return *sim_; }
  // Starts the simulator, gives the module the identifier uid, records it as the database's
  // module (through db, or a connection of its own without users()) and opens the SDK on it.
  ::testing::AssertionResult startModule(const std::string& uid = "MOD-A");

  TempMachine machine;
  int status = -1;      // install's exit status
  std::string output;   // what install printed
  std::string folder;   // the program folder (Linux path)
  std::string dbPath;   // its data/Velorin.db
  std::string langDir;  // the credential provider's language files
  // With users(): the database opened by the desktop program's helper, and the two users.
  std::unique_ptr<DbHelper> db;
  std::string aliceSid, bobSid;
  int aliceSlot = -1, bobSlot = -1;

 private:
  bool users_ = false;
  bool logon_ = false;
  std::unique_ptr<Modsim> sim_;
};

// A raw connection on an installed database, opened with the key as the programs open it: to put
// in and inspect what the programs never write; readOnly for an account that may only read.
struct RawDb {
  SQLite::Database db;
  explicit RawDb(const std::string& path, bool readOnly = false);
  // psw is stored as given: a row in the clear, as an earlier installation kept it.
  void addRow(int userIndex, const std::string& sid, const std::string& account, const std::string& psw);
  // The psw column of the row of sid as stored (nothing when there is no row).
  std::optional<std::string> pswColumn(const std::string& sid);
  // The column as stored, "<no row>" when there is none.
  std::string rawPsw(const std::string& sid);
  // The password of the row: a sealed column opened with the machine's private key ("<does not
  // open>" when it does not), a column in the clear as it is.
  std::string psw(const std::string& sid);
  // Every psw column, in the order of userIndex.
  std::vector<std::string> pswColumns();
  // The first column of the first row of sql as a number (-1 when there is no row).
  int count(const std::string& sql);
  // The first column of the first row of sql with bind as its one parameter ("<no row>").
  std::string text(const std::string& sql, const std::string& bind);
  // Every insert into table fails from now on.
  void refuseInserts(const std::string& table);
};

// Runs tessaly-machine with args (input on its standard input: the password of useradd and
// passwd); its exit status, its output in *out.
int machineTool(const std::vector<std::string>& args, std::string* out = nullptr,
                const std::string& input = std::string());

// A row for the local account in db: its SID, the password psw, fingerprint logon on.
::testing::AssertionResult addUserRow(DbHelper& db, const std::string& account, const std::string& psw);

// The template stored on a page of the module, through the SDK ("" when it cannot be read).
std::string readPage(int page);
// How many templates the module holds, through the SDK (-1 on failure).
int moduleCount();
// Enrols finger (a simulator finger name) through the SDK on its page (slot, hand, fingerNo) and
// stores the template in the row of sid in db (no row when sid is empty); the template read back
// in *tmpl. The finger is lifted again once placed, whatever the enrolment gave.
::testing::AssertionResult enrolFinger(Modsim& sim, DbHelper& db, const std::string& finger, const std::string& sid,
                                       int slot, int hand, int fingerNo, std::string* tmpl = nullptr);
// Waits, processing the thread's Qt events, until no thread of the program holds the module and
// no worker of service runs.
bool waitForWorkerGone(FingerPrintService& service, int timeoutMs = 10000);

}  // namespace testsupport
