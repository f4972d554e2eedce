#include "app/shell/myfpdeviceeventfilter.h"

#include <QDebug>
#include <QMetaObject>
#include <QPoint>
#include <QString>

#include <cstdio>

#include "app/kit/basedialog.h"
#include "app/services/fingerprintservice.h"
#include "app/shell/shellglobals.h"
#include "platform/sessionnotify.h"

MyFpDeviceEventFilter::MyFpDeviceEventFilter(FingerPrintService* service) : service_(service) {}

MyFpDeviceEventFilter::~MyFpDeviceEventFilter() = default;

FingerPrintService* MyFpDeviceEventFilter::service() const {
  return service_ ? service_ : FingerPrintService::instance();
}

void MyFpDeviceEventFilter::showUp() {
  qDebug() << "### someone need me show up";
  if (g_isVerified) {
    service()->stop();
    if (g_shellMainDialog)
      QMetaObject::invokeMethod(g_shellMainDialog, "showSelf", Q_ARG(QPoint, QPoint()), Q_ARG(QString, QString()));
    if (g_shellControlCenter) QMetaObject::invokeMethod(g_shellControlCenter, "flashShow");
  } else if (g_shellMainDialog) {
    QMetaObject::invokeMethod(g_shellMainDialog, "showSelf", Q_ARG(QPoint, QPoint()), Q_ARG(QString, QString()));
  }
}

bool MyFpDeviceEventFilter::nativeEventFilter(const QByteArray& eventType, void* message, long*) {
  if (!message || (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG")) return false;
  const auto* msg = static_cast<const platform::WindowMessage*>(message);
  switch (msg->message) {
    case WM_SHOW_UP:
      showUp();
      break;
    case WM_SYSCOMMAND_MSG:
      if (msg->wParam == SC_SCREENSAVE_CMD) {
        char text[128];
        std::snprintf(text, sizeof text, "### screenSave is running...%lu", static_cast<unsigned long>(msg->lParam));
        qDebug() << text;
      }
      break;
    case platform::WM_WTSSESSION_CHANGE: {
      const QString type = QString::fromLatin1(eventType);
      switch (msg->wParam) {
        case platform::WTS_CONSOLE_CONNECT:
          qDebug() << "WTS_CONSOLE_CONNECT";
          service()->resume();
          break;
        case platform::WTS_CONSOLE_DISCONNECT:
          qDebug() << "WTS_CONSOLE_DISCONNECT";
          service()->pause();
          break;
        case platform::WTS_SESSION_LOGON:
          qDebug() << "WTS_SESSION_LOGON";
          break;
        case platform::WTS_SESSION_LOGOFF:
          qDebug() << "WTS_SESSION_LOGOFF";
          break;
        case platform::WTS_SESSION_LOCK:
          qDebug() << "WTS_SESSION_LOCK: lParam" << static_cast<long long>(msg->lParam) << " eventType:" << type;
          service()->pause();
          break;
        case platform::WTS_SESSION_UNLOCK:
          qDebug() << "WTS_SESSION_UNLOCK: lParam" << static_cast<long long>(msg->lParam) << " eventType:" << type;
          service()->resume();
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  return false;
}
