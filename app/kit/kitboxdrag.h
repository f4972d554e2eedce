// Dragging a frameless box with the left mouse button (shared by the message and input boxes;
// each box class keeps its own state).
#pragma once

#include <QEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

struct KitBoxDrag {
  bool pressed = false;
  QPoint offset;

  // True when the event was taken by the drag.
  bool filter(QWidget* box, QEvent* event) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        pressed = true;
        offset = e->globalPos() - box->pos();
        return true;
      }
      case QEvent::MouseButtonRelease:
        pressed = false;
        return true;
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!pressed || e->buttons() == Qt::NoButton) return false;
        box->move(e->globalPos() - offset);
        return true;
      }
      default:
        return false;
    }
  }
};
