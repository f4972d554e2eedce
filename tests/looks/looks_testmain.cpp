// The looks tests' main: a QApplication on the offscreen platform with the program's style sheet.
#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

#include "app/kit/kitdefaults.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  initKitResources();
  QFile css(QStringLiteral(":/qss/kit.css"));
  if (css.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(css.readAll()));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
