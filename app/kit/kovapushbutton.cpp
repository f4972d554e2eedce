#include "app/kit/kovapushbutton.h"

#include <QMenu>

KovaPushButton::KovaPushButton() : QPushButton(nullptr) {
  setStyleSheet(QStringLiteral("QPushButton::menu-indicator{image:none;}"));
}

void KovaPushButton::enterEvent(QEvent*) {
  // showMenu() runs the menu until it closes; without a menu it does nothing.
  if (menu()) showMenu();
}

void KovaPushButton::leaveEvent(QEvent*) {}
