#include "app/shell/sessionmessagepump.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QEvent>
#include <QMetaObject>

#include "platform/sessionwindow.h"

SessionMessagePump::SessionMessagePump(QObject* parent) : QObject(parent) {}

SessionMessagePump::~SessionMessagePump() { stop(); }

bool SessionMessagePump::start(int sessionId) {
  stop();
  receiver_ = platform::SessionNotifyReceiver::open(
      [this](const platform::WindowMessage& message) {
        // Posted with this object as context: dropped if it is gone before the post runs.
        QMetaObject::invokeMethod(
            this, [this, message] { deliver(message); }, Qt::QueuedConnection);
      },
      sessionId);
  return receiver_ != nullptr;
}

void SessionMessagePump::stop() { receiver_.reset(); }

void SessionMessagePump::deliver(const platform::WindowMessage& message) {
  platform::WindowMessage copy = message;
  long result = 0;
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
    dispatcher->filterNativeEvent(QByteArrayLiteral("windows_generic_MSG"), &copy, &result);
  emit messageDelivered(message.message, message.wParam, message.lParam);
}

void SessionMessagePump::followWindowTitle(QWidget* window) {
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (window) window->installEventFilter(this);
  publishTitle();
}

void SessionMessagePump::publishTitle() {
  if (receiver_) platform::setWindowTitle(*receiver_, window_ ? window_->windowTitle().toStdString() : std::string());
}

bool SessionMessagePump::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::WindowTitleChange) publishTitle();
  return QObject::eventFilter(watched, event);
}
