// MyFpDeviceEventFilter: watches the window messages of the GUI thread. A second start of the
// program asks the running copy to show itself (WM_SHOW_UP); the fingerprint service is paused
// while the session is locked or its console disconnected, so that the lock screen can use the
// module, and resumed when the session is unlocked or the console connected again. Screen-saver
// starts and session logon and logoff are only logged.
//
// Installed on the application (QCoreApplication::installNativeEventFilter). Messages come as
// platform::WindowMessage under the event types "windows_generic_MSG" and
// "windows_dispatcher_MSG" (SessionMessagePump delivers the session's notifications so); every
// other event type is ignored. The filter never consumes a message and never writes result.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <cstdint>

class FingerPrintService;

constexpr uint32_t WM_SHOW_UP = 0x464;
constexpr uint32_t WM_SYSCOMMAND_MSG = 0x112;
constexpr uint64_t SC_SCREENSAVE_CMD = 0xF140;

class MyFpDeviceEventFilter : public QAbstractNativeEventFilter {
 public:
  // service: the service to pause and resume; FingerPrintService::instance() when null.
  explicit MyFpDeviceEventFilter(FingerPrintService* service = nullptr);
  ~MyFpDeviceEventFilter() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

 private:
  FingerPrintService* service() const;
  void showUp();

  FingerPrintService* service_;
};
