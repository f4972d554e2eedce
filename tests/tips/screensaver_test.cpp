// The identify tip ends a running screen saver when it shows a page, so that it can be seen.
// The saver runs on a machine of the test's own: a tip shown on any other machine (another test
// program's, or the default machine that tests without one share) does not see it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <string>

#include "app/dialogs/identifytipsdialog.h"
#include "platform/processes.h"
#include "tests/support/machine_fixture.h"

namespace {

bool saverRuns() {
  for (const platform::ProcessEntry& p : platform::processSnapshot())
    if (p.exeFile == "tipsaver.scr") return true;
  return false;
}

// A screen saver ends when a page is shown, not when the tip hides.
TEST(IdentifyTipScreenSaver, ShowingAPageEndsIt) {
  testsupport::TempMachine machine;
  IdentifyTipsDialog tip;
  testsupport::TempDir dir;
  const std::string saver = dir.path("tipsaver.scr");
  ASSERT_TRUE(QFile::copy("/bin/sleep", QString::fromStdString(saver)));
  ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(saver), QFile::ReadOwner | QFile::ExeOwner));
  testsupport::ChildProcess child;
  ASSERT_TRUE(child.start(saver, {"30"}));
  // The machine's process list shows the saver once it runs its own image.
  ASSERT_TRUE(QTest::qWaitFor(saverRuns, 5000)) << "the screen saver does not show among the machine's processes";
  tip.showSelf(QPoint(), QString());
  EXPECT_EQ(child.wait(500), -1) << "hiding the tip ended the screen saver";
  tip.showSelf(QPoint(), "frameIdentifyFailed");
  EXPECT_NE(child.wait(5000), -1) << "the screen saver still runs";
}

}  // namespace
