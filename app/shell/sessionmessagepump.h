// SessionMessagePump: registers the program for its session's notifications (the stand-in of
// registering the login window with WTSRegisterSessionNotification) and hands each one, on the
// GUI thread, to the application's native event filters as a "windows_generic_MSG".
// followWindowTitle makes the registration a window that another program finds by that window's
// title (platform/sessionwindow.h): messages posted to it arrive the same way.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "platform/sessionnotify.h"

class SessionMessagePump : public QObject {
  Q_OBJECT

 public:
  // Lives on the thread that makes it (the GUI thread); messages are delivered there.
  explicit SessionMessagePump(QObject* parent = nullptr);
  ~SessionMessagePump() override;

  // Registers for the session (the caller's when sessionId < 0); false when that fails.
  bool start(int sessionId = -1);
  // Unregisters; no further messages are delivered.
  void stop();
  bool isRegistered() const { return receiver_ != nullptr; }
  // Publishes the window's title for the registration, now and at every change of it (the
  // registration must be started).
  void followWindowTitle(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // After the filters have seen the message.
  void messageDelivered(unsigned message, qulonglong wParam, qlonglong lParam);

 private:
  void deliver(const platform::WindowMessage& message);
  void publishTitle();

  std::unique_ptr<platform::SessionNotifyReceiver> receiver_;
  QPointer<QWidget> window_;
};
