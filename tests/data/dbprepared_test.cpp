// The database connection the desktop program opens on a thread at its start: instance() takes it
// when the file is the one it opened, and opens the file anew when a restore replaced it meanwhile.
// Each test in a process of its own (instance() is made once per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/services/dbhelper.h"
#include "tests/support/installed_machine.h"
#include "tests/support/qt_log.h"
#include "tests/support/wait.h"

namespace {

using testsupport::RawDb;

int derivations() { return testsupport::LogCapture::lines().filter(QStringLiteral("database key: ")).size(); }

class PreparedInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(m_.status, 0) << m_.output; }
  void TearDown() override { DbHelper::dropPreparedInstance(); }
  void waitForThePreparedOpening() {
    ASSERT_TRUE(testsupport::eventually([] { return DbHelper::preparedInstanceReady(); }));
  }
  testsupport::InstalledMachine m_{testsupport::Install().users()};
  testsupport::LogCapture log_;
};

TEST_F(PreparedInstanceTest, TheConnectionOpenedAtTheStartIsTaken) {
  ASSERT_EQ(DbHelper::defaultPath(), m_.dbPath);
  DbHelper::prepareInstance();
  DbHelper::prepareInstance();  // once
  waitForThePreparedOpening();
  DbHelper* db = DbHelper::instance();
  ASSERT_TRUE(db->isOpen()) << db->openError();
  EXPECT_TRUE(db->userExists(m_.aliceSid));
  EXPECT_EQ(derivations(), 1) << "the key was derived once, on the thread";
  EXPECT_FALSE(DbHelper::preparedInstanceReady()) << "taken";
}

// The restore renames the old installation's file over the database after the thread opened it.
TEST_F(PreparedInstanceTest, AFileReplacedAfterTheOpeningIsOpenedAnew) {
  const std::string old = m_.dbPath + ".old";
  std::filesystem::copy_file(m_.dbPath, old);
  {
    RawDb raw(old);
    raw.db.exec("insert into ComputerUser(userIndex, sid, account) values (50, 'S-restored', 'r')");
  }
  DbHelper::prepareInstance();
  waitForThePreparedOpening();
  ASSERT_EQ(std::rename(old.c_str(), m_.dbPath.c_str()), 0);
  DbHelper* db = DbHelper::instance();
  ASSERT_TRUE(db->isOpen()) << db->openError();
  EXPECT_TRUE(db->userExists("S-restored")) << "the connection on the replaced file was taken";
  EXPECT_EQ(derivations(), 2);
}

}  // namespace
