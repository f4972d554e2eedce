// The main of every Qt test program: run whole, each test runs in a process of its own
// (own_process.h); a test run here gets a QApplication on the offscreen platform that stays up
// when its last window closes. Death tests start the program again, so their child makes its own
// QApplication. A program needing more (resources, a style sheet) registers a gtest environment.
#include <gtest/gtest.h>
#include <QApplication>

#include <vector>

#include "tests/support/own_process.h"

int main(int argc, char** argv) {
  std::vector<char*> given(argv, argv + argc);
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int status = 0;
  if (testsupport::runsEachTestAlone(static_cast<int>(given.size()), given.data(), &status)) return status;
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
