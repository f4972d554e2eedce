// The identify tip ends a running screen saver when it shows a page, so that it can be seen.
// Runs alone: any other tip that shows a page would end this test's screen saver.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <string>

#include "app/dialogs/identifytipsdialog.h"
#include "tests/support/machine_fixture.h"

namespace {

// A screen saver ends when a page is shown, not when the tip hides.
TEST(IdentifyTipScreenSaver, ShowingAPageEndsIt) {
  IdentifyTipsDialog tip;
  testsupport::TempDir dir;
  const std::string saver = dir.path("tipsaver.scr");
  ASSERT_TRUE(QFile::copy("/bin/sleep", QString::fromStdString(saver)));
  ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(saver), QFile::ReadOwner | QFile::ExeOwner));
  testsupport::ChildProcess child;
  ASSERT_TRUE(child.start(saver, {"30"}));
  QTest::qWait(200);
  tip.showSelf(QPoint(), QString());
  EXPECT_EQ(child.wait(500), -1) << "hiding the tip ended the screen saver";
  tip.showSelf(QPoint(), "frameIdentifyFailed");
  EXPECT_NE(child.wait(5000), -1) << "the screen saver still runs";
}

}  // namespace
