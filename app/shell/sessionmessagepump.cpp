#include "app/shell/sessionmessagepump.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QMetaObject>

SessionMessagePump::SessionMessagePump(QObject* parent) : QObject(parent) {}

SessionMessagePump::~SessionMessagePump() { stop(); }

bool SessionMessagePump::start(int sessionId) {
  stop();
  m_receiver = platform::SessionNotifyReceiver::open(
      [this](const platform::WindowMessage& message) {
        // Posted with this object as context: dropped if it is gone before the post runs.
        QMetaObject::invokeMethod(this, [this, message] { deliver(message); }, Qt::QueuedConnection);
      },
      sessionId);
  return m_receiver != nullptr;
}

void SessionMessagePump::stop() { m_receiver.reset(); }

void SessionMessagePump::deliver(const platform::WindowMessage& message) {
  platform::WindowMessage copy = message;
  long result = 0;
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
    dispatcher->filterNativeEvent(QByteArrayLiteral("windows_generic_MSG"), &copy, &result);
  emit messageDelivered(message.message, message.wParam, message.lParam);
}
