// Small helpers of the kit tests: synthetic mouse events and the Qt debug log.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QWidget>

#include "tests/support/qt_log.h"

namespace kittest {

// Sends a mouse event to widget at its local position; returns whether something consumed it
// (an event filter returning true, or the widget accepting it).
inline bool sendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons, Qt::NoModifier);
  e.setAccepted(false);
  const bool filtered = QApplication::sendEvent(widget, &e);
  return filtered || e.isAccepted();
}

}  // namespace kittest
