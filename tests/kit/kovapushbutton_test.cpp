// The finger button: its menu opens when the pointer enters, and stays open when it leaves.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>

#include "app/kit/kovapushbutton.h"

namespace {

TEST(KovaPushButton, HidesTheMenuArrow) {
  KovaPushButton b;
  EXPECT_EQ(b.parent(), nullptr);
  EXPECT_EQ(b.styleSheet(), QString("QPushButton::menu-indicator{image:none;}"));
}

TEST(KovaPushButton, EnteringOpensTheMenuAndLeavingKeepsItOpen) {
  QWidget window;  // shown but never activated
  window.resize(300, 200);
  auto* b = new KovaPushButton;
  b->setParent(&window);
  b->setGeometry(20, 20, 100, 40);
  QMenu menu;
  QAction* enrol = menu.addAction("登记");
  menu.addAction("删除");
  b->setMenu(&menu);
  window.show();

  bool wasOpen = false, openAfterLeave = false;
  QRect menuGeometry;
  QTimer::singleShot(0, [&] {
    wasOpen = menu.isVisible();
    menuGeometry = menu.geometry();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    openAfterLeave = menu.isVisible();
    enrol->trigger();
    menu.close();
  });
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(b, &enter);  // returns when the menu has closed
  EXPECT_TRUE(wasOpen);
  EXPECT_TRUE(openAfterLeave);
  EXPECT_FALSE(menu.isVisible());
  // The menu opens under the button.
  EXPECT_GE(menuGeometry.top(), b->mapToGlobal(QPoint(0, b->height())).y() - 1);
}

TEST(KovaPushButton, WithoutAMenuEnteringDoesNothing) {
  QWidget window;
  auto* b = new KovaPushButton;
  b->setParent(&window);
  window.show();
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(b, &enter);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace
