#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "app/services/dbhelper.h"
#include "app/services/storedpassword.h"
#include "platform/accounts.h"
#include "tests/support/installed_machine.h"

namespace {

using testsupport::RawDb;

NewUserRecord user(const std::string& sid, const std::string& account = "acc") {
  NewUserRecord u;
  u.sid = sid;
  u.account = account;
  u.psw = "pw";
  u.isFpLoginOn = 1;
  u.createdOn = "2026-12-31 10:00:00";
  return u;
}

class DbHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_.status, 0) << m_.output;
    db_ = std::make_unique<DbHelper>(m_.dbPath);
    ASSERT_TRUE(db_->isOpen()) << db_->openError();
  }
  testsupport::InstalledMachine m_;
  std::unique_ptr<DbHelper> db_;
};

TEST_F(DbHelperTest, SlotsAreGivenLowestFreeFirst) {
  {
    RawDb raw(m_.dbPath);
    raw.db.exec("insert into ComputerUser(userIndex, sid, account) values (0, 'S-a', 'a'), (2, 'S-c', 'c')");
  }
  EXPECT_EQ(db_->nextFreeUserIndex(), 1);
  ASSERT_TRUE(db_->insertUser(user("S-b")));
  EXPECT_EQ(db_->userBySid("S-b").userIndex, 1);
  ASSERT_TRUE(db_->insertUser(user("S-d")));
  EXPECT_EQ(db_->userBySid("S-d").userIndex, 3);
  EXPECT_EQ(db_->userByIndex(2).sid, "S-c");
}

TEST_F(DbHelperTest, AUserRowReadsAlikeBySidAndBySlotTheCreationTimeOnlyBySid) {
  ASSERT_TRUE(db_->insertUser(user("S-e", "eve")));
  UserRecord bySid = db_->userBySid("S-e");
  EXPECT_EQ(bySid.sid, "S-e");
  EXPECT_EQ(bySid.account, "eve");
  EXPECT_EQ(bySid.createdOn, "2026-12-31 10:00:00");
  UserRecord bySlot = db_->userByIndex(bySid.userIndex);
  EXPECT_EQ(bySlot.sid, bySid.sid);
  EXPECT_EQ(bySlot.userIndex, bySid.userIndex);
  EXPECT_EQ(bySlot.account, bySid.account);
  EXPECT_TRUE(bySlot.createdOn.empty());  // the lookup by slot does not read the column
}

TEST_F(DbHelperTest, HundredAccountsGetTheirSlotsAndTheNextIsRefused) {
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(db_->insertUser(user("S-1-5-21-9-" + std::to_string(1000 + i)))) << i;
    EXPECT_EQ(db_->userBySid("S-1-5-21-9-" + std::to_string(1000 + i)).userIndex, i);
  }
  EXPECT_EQ(db_->nextFreeUserIndex(), -1);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(db_->insertUser(user("S-1-5-21-9-2000")));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("exception"), std::string::npos) << "a full pool is no error: " << out;
  RawDb raw(m_.dbPath);
  EXPECT_EQ(raw.count("select count(*) from ComputerUser"), 100);
  EXPECT_TRUE(db_->userBySid("S-1-5-21-9-2000").sid.empty());
}

TEST_F(DbHelperTest, SlotsOutsideTheHundredAreRefused) {
  RawDb raw(m_.dbPath);
  raw.db.exec("delete from UserIndex where userIndex < 100");
  raw.db.exec("insert into UserIndex(userIndex) values (100)");
  EXPECT_EQ(db_->nextFreeUserIndex(), 100);
  EXPECT_FALSE(db_->insertUser(user("S-x")));
  EXPECT_EQ(raw.count("select count(*) from ComputerUser"), 0);
  ASSERT_TRUE(db_->refillUserIndex());
  EXPECT_EQ(raw.count("select count(*) from UserIndex"), 100);
  EXPECT_EQ(raw.count("select max(userIndex) from UserIndex"), 99);
  EXPECT_TRUE(db_->insertUser(user("S-x")));
}

TEST_F(DbHelperTest, ValuesWithQuotesAndSemicolonsAreStoredUnchanged) {
  const std::string sid = "S-1-5-21-'\";--1001";
  const std::string account = "o'brien\"; drop table ComputerUser; --";
  const std::string psw = "p'a\"s;s'); delete from UserFingerprint; --";
  NewUserRecord u = user(sid, account);
  u.psw = psw;
  ASSERT_TRUE(db_->insertUser(u));
  UserRecord r = db_->userBySid(sid);
  EXPECT_EQ(r.sid, sid);
  EXPECT_EQ(r.account, account);
  EXPECT_EQ(r.createdOn, "2026-12-31 10:00:00");
  EXPECT_TRUE(db_->userExists(sid));
  EXPECT_FALSE(db_->userExists("S-1-5-21-"));
  const std::string psw2 = "new\"pass;word'";
  ASSERT_TRUE(db_->updatePassword(sid, psw2));
  RawDb raw(m_.dbPath);
  std::string column = raw.text("select psw from ComputerUser where sid=:1", sid), plain;
  EXPECT_TRUE(tessaly::isSealedPassword(column)) << "stored sealed to the machine";
  ASSERT_TRUE(tessaly::openSealedPassword(column, &plain));
  EXPECT_EQ(plain, psw2);
  EXPECT_EQ(raw.text("select account from ComputerUser where sid=:1", sid), account);
  ASSERT_TRUE(db_->insertFingerprint(sid, "t;'\"", 4, 0, 1));
  EXPECT_EQ(db_->templateOf(sid, 0, 1).fpTemp, "t;'\"");
  EXPECT_EQ(db_->fingerprintCountOfUser(sid), 1);
}

// The module check's count: the rows a module holds (a user row, hand 0 or 1, finger 1 to 5, a
// page 0..999, page 1000 kept on page 0), counted without reading the templates.
TEST_F(DbHelperTest, TheModuleCountTakesTheRowsThatHaveAPage) {
  struct Case {
    int userIndex, hand, finger;
    bool counted;
  };
  const std::vector<Case> cases = {
      {0, 0, 1, true},    {0, 1, 5, true},  {7, 0, 3, true},  {99, 0, 5, true},  // page 991
      {99, 1, 5, true},                                                          // page 1000, kept on 0
      {100, 0, 5, false},                                                        // page 1001
      {3, 2, 1, false},   {3, 0, 0, false}, {3, 1, 6, false}, {3, -1, 2, false},
  };
  RawDb raw(m_.dbPath);
  int expected = 0;
  std::set<int> users;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.userIndex << " " << c.hand << " " << c.finger);
    const std::string sid = "S-" + std::to_string(c.userIndex);
    if (users.insert(c.userIndex).second)
      raw.db.exec("insert into ComputerUser(userIndex, sid, account) values (" + std::to_string(c.userIndex) + ", '" +
                  sid + "', 'a')");
    raw.db.exec("insert into UserFingerprint(sid, handNo, fingerNo, fpTemp) values ('" + sid + "', " +
                std::to_string(c.hand) + ", " + std::to_string(c.finger) + ", x'0102')");
    if (c.counted) ++expected;
    EXPECT_EQ(db_->moduleFingerprintCount(), expected);
  }
  // A template whose owner has no user row.
  raw.db.exec("insert into UserFingerprint(sid, handNo, fingerNo, fpTemp) values ('S-none', 0, 1, x'01')");
  EXPECT_EQ(db_->moduleFingerprintCount(), expected);
}

TEST_F(DbHelperTest, TemplatesWithZeroBytesRoundTrip) {
  ASSERT_TRUE(db_->insertUser(user("S-z")));
  std::string tmpl(512, '\0');
  for (size_t i = 0; i < tmpl.size(); i += 3) tmpl[i] = static_cast<char>(i * 7);
  tmpl[511] = '\0';
  ASSERT_TRUE(db_->insertFingerprint("S-z", tmpl.data(), static_cast<int>(tmpl.size()), 1, 3));
  Finger f = db_->templateOf("S-z", 1, 3);
  EXPECT_EQ(f.handNo, 1);
  EXPECT_EQ(f.fingerNo, 3);
  EXPECT_EQ(f.sid, "S-z");
  EXPECT_EQ(f.fpTemp.size(), 512u);
  EXPECT_EQ(f.fpTemp, tmpl);
  auto all = db_->allFingerprints();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].fpTemp, tmpl);
  EXPECT_EQ(all[0].userIndex, 0);
  EXPECT_EQ(all[0].handNo, 1);
  auto mine = db_->fingerprintsOfSid("S-z");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].fpTemp, tmpl);

  // A template of no bytes at all is an empty blob, not a missing value.
  ASSERT_TRUE(db_->insertFingerprint("S-z", "", 0, 0, 2));
  Finger e = db_->templateOf("S-z", 0, 2);
  EXPECT_EQ(e.handNo, 0);
  EXPECT_TRUE(e.fpTemp.empty());
  RawDb raw(m_.dbPath);
  EXPECT_EQ(raw.text("select typeof(fpTemp) from UserFingerprint where handNo=0 and sid=:1", "S-z"), "blob");
}

TEST_F(DbHelperTest, MissingRowsGiveTheDefaults) {
  Finger f = db_->templateOf("S-none", 0, 1);
  EXPECT_EQ(f.handNo, -1);
  EXPECT_TRUE(f.fpTemp.empty());
  EXPECT_TRUE(f.sid.empty());
  EXPECT_FALSE(db_->fingerprintExists("S-none", 0, 1));
  EXPECT_TRUE(db_->deleteFingerprint("S-none", 0, 1));
  EXPECT_FALSE(db_->setFpLoginOn("S-none", true));
  EXPECT_FALSE(db_->updatePassword("S-none", "x"));
  EXPECT_TRUE(db_->userBySid("S-none").sid.empty());
  EXPECT_TRUE(db_->userByIndex(5).sid.empty());
  EXPECT_EQ(db_->deviceUid(), "");
  EXPECT_EQ(db_->fingerprintCount(), 0);
  EXPECT_EQ(db_->dbVersion(), "1.0");
  RawDb raw(m_.dbPath);
  EXPECT_EQ(raw.count("select count(*) from ComputerUser"), 0);
}

TEST_F(DbHelperTest, FingerprintLogonSwitch) {
  ASSERT_TRUE(db_->insertUser(user("S-on")));
  EXPECT_TRUE(db_->isFpLoginOn("S-on"));
  ASSERT_TRUE(db_->setFpLoginOn("S-on", false));
  EXPECT_FALSE(db_->isFpLoginOn("S-on"));
  ASSERT_TRUE(db_->setFpLoginOn("S-on", true));
  EXPECT_TRUE(db_->isFpLoginOn("S-on"));
  RawDb raw(m_.dbPath);
  raw.db.exec("update ComputerUser set isFpLoginOn=2");
  EXPECT_FALSE(db_->isFpLoginOn("S-on")) << "only 1 counts as on";
}

TEST_F(DbHelperTest, UserExistsWritesTheCount) {
  ASSERT_TRUE(db_->insertUser(user("S-c")));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(db_->userExists("S-c"));
  EXPECT_FALSE(db_->userExists("S-d"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "count: 1\n");
}

TEST_F(DbHelperTest, ADuplicateSidIsRefusedWithAnExceptionLine) {
  ASSERT_TRUE(db_->insertUser(user("S-dup", "first")));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(db_->insertUser(user("S-dup", "second")));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("exception: ", 0), 0u) << out;
  EXPECT_EQ(db_->userBySid("S-dup").account, "first");
  // The failed transaction was rolled back: the connection takes new work.
  EXPECT_TRUE(db_->insertUser(user("S-next")));
}

TEST_F(DbHelperTest, DeviceIdentifierKeepsOneRow) {
  db_->replaceDeviceUid("MOD-1");
  db_->replaceDeviceUid("MOD-2");
  EXPECT_EQ(db_->deviceUid(), "MOD-2");
  RawDb raw(m_.dbPath);
  EXPECT_EQ(raw.count("select count(*) from Devices"), 1);
  // The marker of a failed identifier read is never stored.
  db_->replaceDeviceUid("FAILED");
  EXPECT_EQ(db_->deviceUid(), "MOD-2");
  // A failing insert leaves the old row.
  raw.db.exec(
      "create trigger refuse before insert on Devices when new.duid='BAD' begin select raise(abort, 'refused'); end");
  testing::internal::CaptureStdout();
  db_->replaceDeviceUid("BAD");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("exception: refused"), std::string::npos) << out;
  EXPECT_EQ(db_->deviceUid(), "MOD-2");
  EXPECT_EQ(raw.count("select count(*) from Devices"), 1);
}

TEST_F(DbHelperTest, ReenrolledFingerReplacesItsTemplateInOneTransaction) {
  ASSERT_TRUE(db_->insertUser(user("S-r")));
  ASSERT_TRUE(db_->insertFingerprint("S-r", "old", 3, 1, 2));
  ASSERT_TRUE(db_->replaceFingerprint("S-r", "new1", 4, 1, 2));
  RawDb raw(m_.dbPath);
  EXPECT_EQ(raw.count("select count(*) from UserFingerprint"), 1);
  EXPECT_EQ(db_->templateOf("S-r", 1, 2).fpTemp, "new1");
  // When the insert fails, the old template is still there.
  raw.db.exec(
      "create trigger refuse before insert on UserFingerprint when new.fpTemp=x'4241440a' begin "
      "select raise(abort, 'refused'); end");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(db_->replaceFingerprint("S-r", "BAD\n", 4, 1, 2));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("exception: refused"), std::string::npos) << out;
  EXPECT_EQ(db_->templateOf("S-r", 1, 2).fpTemp, "new1");
  // A first enrolment of a finger through the same call.
  ASSERT_TRUE(db_->replaceFingerprint("S-r", "f5", 2, 0, 5));
  EXPECT_EQ(db_->fingerprintCountOfUser("S-r"), 2);
}

TEST_F(DbHelperTest, OneRowPerFinger) {
  ASSERT_TRUE(db_->insertUser(user("S-u")));
  ASSERT_TRUE(db_->insertFingerprint("S-u", "a", 1, 0, 1));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(db_->insertFingerprint("S-u", "b", 1, 0, 1));
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("exception: ", 0), 0u);
  EXPECT_EQ(db_->templateOf("S-u", 0, 1).fpTemp, "a");
  ASSERT_TRUE(db_->deleteFingerprint("S-u", 0, 1));
  EXPECT_FALSE(db_->fingerprintExists("S-u", 0, 1));
}

TEST_F(DbHelperTest, CurrentUserIsCachedOnceFound) {
  ASSERT_EQ(testsupport::machineTool({"useradd", "alice"}), 0);
  ::setenv("TESSALY_USER", "alice", 1);
  std::string sid = platform::accountSidString("alice");
  ASSERT_FALSE(sid.empty());
  DbHelper fresh(m_.dbPath);
  EXPECT_TRUE(fresh.currentUser().sid.empty()) << "no row yet";
  ASSERT_TRUE(fresh.insertUser(user(sid, "alice")));
  UserRecord r = fresh.currentUser();
  EXPECT_EQ(r.sid, sid);
  EXPECT_EQ(r.account, "alice");
  EXPECT_EQ(r.userIndex, 0);
  ::unsetenv("TESSALY_USER");
}

TEST_F(DbHelperTest, JsonViews) {
  NewUserRecord u = user("S-j", "jo\"e");
  u.modifiedOn = "";
  ASSERT_TRUE(db_->insertUser(u));
  ASSERT_TRUE(db_->insertFingerprint("S-j", "abc", 3, 1, 4));
  RawDb raw(m_.dbPath);
  int id = raw.count("select fpTempId from UserFingerprint");
  QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(db_->userJsonByTemplateId(id).ToString())).object();
  EXPECT_EQ(o.value("sid").toString(), "S-j");
  EXPECT_EQ(o.value("account").toString(), "jo\"e");
  std::string plain;
  EXPECT_TRUE(tessaly::openSealedPassword(o.value("psw").toString().toStdString(), &plain));
  EXPECT_EQ(plain, "pw");
  EXPECT_EQ(o.value("fpLoginOn").toInt(), 1);
  EXPECT_EQ(o.value("createdOn").toString(), "2026-12-31 10:00:00");
  EXPECT_TRUE(o.contains("modifiedOn"));
  EXPECT_TRUE(db_->userJsonByTemplateId(id + 1).IsEmpty());
  QJsonObject f =
      QJsonDocument::fromJson(QByteArray::fromStdString(db_->fingerprintsJsonOfSid("S-j").ToString())).object();
  EXPECT_EQ(f.value("sid").toString(), "S-j");
  ASSERT_EQ(f.value("fpAry").toArray().size(), 1);
  QJsonObject row = f.value("fpAry").toArray().at(0).toObject();
  EXPECT_EQ(row.value("fpTempId").toInt(), id);
  EXPECT_EQ(row.value("handNo").toInt(), 1);
  EXPECT_EQ(row.value("fingerNo").toInt(), 4);
  EXPECT_TRUE(row.contains("nStatus"));
  std::string sid;
  EXPECT_TRUE(db_->fingerprintsJsonOfSid("S-none").Get("sid", sid));
  EXPECT_EQ(db_->fingerprintsJsonOfSid("S-none")["fpAry"].GetArraySize(), 0);
}

TEST_F(DbHelperTest, TwoThreadsLoseNothingAndShareNoTransaction) {
  ASSERT_TRUE(db_->insertUser(user("S-A")));
  ASSERT_TRUE(db_->insertUser(user("S-B")));
  RawDb raw(m_.dbPath);
  // Thread A's every replace fails and rolls back; thread B's inserts must survive it.
  raw.db.exec(
      "create trigger refuse before insert on UserFingerprint when new.sid='S-A' begin "
      "select raise(abort, 'refused'); end");
  testing::internal::CaptureStdout();
  std::atomic<int> aTrue{0}, bFalse{0};
  const int kRounds = 150;
  std::thread a([&] {
    for (int i = 0; i < kRounds; ++i)
      if (db_->replaceFingerprint("S-A", "x", 1, 0, 1 + i % 5)) ++aTrue;
  });
  std::thread b([&] {
    for (int i = 0; i < kRounds; ++i) {
      std::string t = "tmpl" + std::to_string(i);
      if (!db_->insertFingerprint("S-B", t.data(), static_cast<int>(t.size()), i % 2, 100 + i)) ++bFalse;
      if (db_->userBySid("S-B").sid != "S-B") ++bFalse;
    }
  });
  a.join();
  b.join();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(aTrue.load(), 0);
  EXPECT_EQ(bFalse.load(), 0);
  EXPECT_EQ(db_->fingerprintCountOfUser("S-B"), kRounds);
  EXPECT_EQ(raw.count("select count(*) from UserFingerprint where sid='S-B'"), kRounds);
  for (int i = 0; i < kRounds; i += 37)
    EXPECT_EQ(db_->templateOf("S-B", i % 2, 100 + i).fpTemp, "tmpl" + std::to_string(i));
  EXPECT_EQ(out.find("within a transaction"), std::string::npos) << out.substr(0, 400);
}

// Two programs adding users at once, each with its own connection to the file: every insert
// gets a slot of its own, none is lost to a collision.
TEST_F(DbHelperTest, TwoProcessesAddingUsersAtOnceLoseNone) {
  constexpr int kEach = 45;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int c = 0; c < 2; ++c) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      DbHelper own(m_.dbPath);
      char start = 0;
      if (::read(go[0], &start, 1) != 1 || !own.isOpen()) ::_exit(100);
      int failed = 0;
      for (int i = 0; i < kEach; ++i)
        if (!own.insertUser(user("S-1-5-21-" + std::to_string(c) + "-" + std::to_string(i)))) ++failed;
      ::_exit(failed);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ASSERT_EQ(::write(go[1], "gg", 2), 2);  // both start together
  ::close(go[1]);
  for (pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "inserts of one process failed";
  }
  RawDb raw(m_.dbPath);
  EXPECT_EQ(raw.count("select count(1) from ComputerUser"), 2 * kEach);
  EXPECT_EQ(raw.count("select count(distinct userIndex) from ComputerUser"), 2 * kEach);
  EXPECT_EQ(raw.count("select max(userIndex) from ComputerUser"), 2 * kEach - 1);
}

TEST(DbDisplayNames, HandAndFinger) {
  struct Case {
    const char* in;
    const char* hand;
    const char* finger;
  } cases[] = {{"0", "左手", ""}, {"1", "右手", "拇指"}, {"2", "", "食指"}, {"3", "", "中指"}, {"4", "", "无名指"},
               {"5", "", "尾指"}, {"6", "", ""},         {"", "", ""},      {"01", "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(handDisplayName(c.in), QString::fromUtf8(c.hand)) << c.in;
    EXPECT_EQ(fingerDisplayName(c.in), QString::fromUtf8(c.finger)) << c.in;
  }
}

}  // namespace
