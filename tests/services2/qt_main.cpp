// main of the Qt tests: a QApplication on the offscreen platform (and, with TEST_LOCALE, that
// system locale), then the tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#ifdef TEST_LOCALE
  ::setenv("LC_ALL", TEST_LOCALE, 1);
  ::setenv("LANG", TEST_LOCALE, 1);
#endif
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
