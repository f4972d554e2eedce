// Writes one debug line when a top-level window's first frame has been painted and handed to
// the platform: "frame painted: <class> \"<title>\" <width>x<height>". The frame is painted while
// the window's expose (or update request) is handled; the filter handles that event itself and
// writes the line after it. Header only and Qt-only, so the start-up benchmark's minimal program
// uses the same one.
#pragma once

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QExposeEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <utility>

class FramePaintLog : public QObject {
 public:
  using QObject::QObject;

  // Called once, right after the first frame of any window is painted, before the event loop
  // handles anything else.
  void setFirstFrameHook(std::function<void()> hook) { hook_ = std::move(hook); }
  // A first frame has been painted (the hook runs right after it).
  bool firstFramePainted() const { return painted_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    QWidget* w = nullptr;
    if (event->type() == QEvent::Expose && watched->isWindowType()) {
      if (static_cast<QExposeEvent*>(event)->region().isEmpty()) return false;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == watched) w = top;
    } else if (event->type() == QEvent::UpdateRequest && watched->isWidgetType()) {
      w = static_cast<QWidget*>(watched);
    }
    if (!w || !w->isWindow() || !w->isVisible() || w->property(kDone).toBool()) return false;
    watched->event(event);  // paints and flushes the frame
    if (!w->windowHandle() || !w->windowHandle()->isExposed()) return true;
    w->setProperty(kDone, true);
    painted_ = true;
    qDebug().noquote() << QStringLiteral("frame painted: %1 \"%2\" %3x%4")
                              .arg(QLatin1String(w->metaObject()->className()), w->windowTitle())
                              .arg(w->width())
                              .arg(w->height());
    if (hook_) {
      std::function<void()> hook = std::move(hook_);
      hook_ = nullptr;
      hook();
    }
    return true;
  }

 private:
  static constexpr const char* kDone = "_framePainted";
  std::function<void()> hook_;
  bool painted_ = false;
};
