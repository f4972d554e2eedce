// Tessaly, the desktop program: one copy per session, the settings, the language, the data of an
// earlier installation, the look, the six windows and their connections, the session
// notifications, the tray, and then the first window.
#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QIcon>
#include <QMap>
#include <QMetaObject>
#include <QMetaType>
#include <QPoint>
#include <QSocketNotifier>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "app/dialogs/controlcenterdialog.h"
#include "app/dialogs/maindialog.h"
#include "app/dialogs/newdevicedialog.h"
#include "app/main/framepaintlog.h"
#include "app/main/startup.h"
#include "app/resources/resources.h"
#include "app/services/accounthelper.h"
#include "app/services/apphelper.h"
#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "app/services/multilangbo.h"
#include "app/services/restoreolddata.h"
#include "app/services/settingsstore.h"
#include "app/services/upgradechecker.h"
#include "app/shell/dialogstatemgr.h"
#include "app/shell/myfpdeviceeventfilter.h"
#include "app/shell/sessionmessagepump.h"
#include "app/shell/shellglobals.h"
#include "app/shell/systemtray.h"
#include "app/util/jsonpool.h"

namespace {

// SIGTERM (a session that logs off, a service manager) ends the program as the tray's exit
// does: the event loop is left with 0 and the threads are joined before the windows go. The
// handler only writes a byte to a pipe; the GUI thread reads it. One that comes before the event
// loop runs (during the restore question, the autorun flash) leaves the loops running then and
// is remembered: the program then builds no windows, or does not enter its event loop.
int g_termPipe[2] = {-1, -1};
bool g_termRequested = false;  // GUI thread

void onTerm(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_termPipe[1], &byte, 1);
}

void endOnSigterm(QApplication* app) {
  if (::pipe2(g_termPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
    char byte;
    while (::read(g_termPipe[0], &byte, 1) == 1) {
    }
    g_termRequested = true;
    qDebug() << "SIGTERM: leaving the event loop";
    QCoreApplication::exit(0);
  });
  struct sigaction action = {};
  action.sa_handler = onTerm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  claimQtMainThread();
  // The database is opened (its key derived) on a thread of its own meanwhile; the GUI thread
  // waits for it where the first window's choice needs the finger count (docs/startup.md).
  DbHelper::prepareInstance();
  FontconfigWarmUp fontconfig;
  // The JSON trees' block pool, before anything can parse (docs/json.md).
  jsonUsePool();
  QApplication app(argc, argv);
  // Every way out of main waits for the database's thread first, before the application object
  // and the libraries' exit handlers go (OpenSSL's among them, which that thread uses).
  struct PreparedDatabase {
    ~PreparedDatabase() { DbHelper::dropPreparedInstance(); }
  } preparedDatabase;
  qSetMessagePattern(QStringLiteral("%{file}:%{line} %{function}: %{message}"));

  if (hasPreInstance()) {
    qDebug() << "hasPreInstance return true";
    if (!isStartupArg(argc, argv)) activatePreInstance();
    return 0;
  }
  qDebug() << "hasPreInstance return false";
  if (instanceMutexFailed()) {
    qCritical() << "cannot make the single-instance mutex: this account has no folder of its own on the machine"
                   " (tessaly-machine session-user NAME --linux-user USER makes it)";
    return 1;
  }
  endOnSigterm(&app);
  // From here on, the restore question's box included.
  app.installEventFilter(new WindowShowLog(&app));

  SettingsStore::instance();
  MultiLangBO::instance()->loadLanguage();
  setRestoreQuestion(askRestoreOldData);
  restoreOldData();
  // The restore may have replaced the settings file.
  SettingsStore::instance()->reload();
  MultiLangBO::instance()->loadLanguage();
  if (g_termRequested) {
    qDebug() << "SIGTERM before the windows: the program ends";
    return 0;
  }

  qRegisterMetaType<QMap<QString, QString>>("QMap<QString, QString>");
  QApplication::setQuitOnLastWindowClosed(false);
  app.installNativeEventFilter(new MyFpDeviceEventFilter());
  auto* framePaintLog = new FramePaintLog(&app);
  app.installEventFilter(framePaintLog);

  QApplication::setFont(QFont(QStringLiteral("Microsoft Yahei"), 12));
  registerWindowResources();
  app.setWindowIcon(programIcon());
  applyStyleSheet(QStringLiteral(":qss/flatyellow.css"));
  // While the database opens: what every first window needs first.
  prepareKit();

  // Every window is built when first needed, and at the latest right after the first frame; the
  // new-device dialog (the fingerprint service's hooks) before anything can start the module's
  // work (docs/startup.md).
  SystemTray* tray = SystemTray::instance();
  StartupWindows windows;
  // The new-device dialog wires the fingerprint service to itself (its hooks and
  // s_showDeviceDetectDlg -> showSelf), then the tray's hooks.
  windows.setNewDeviceDialogHook([tray](NewDeviceDialog* newDevice) {
    newDevice->attachToService();
    tray->setNewDeviceDialog(newDevice);
    NewDeviceDialog::setTrayHook([tray] {
      QMetaObject::invokeMethod(tray, [tray] {
        if (g_isVerified)
          tray->showControlCenterTray();
        else
          tray->showResumeTray();
      });
    });
  });
  windows.setControlCenterHook([tray](ControlCenterDialog* controlCenter) {
    g_shellControlCenter = controlCenter;
    tray->setControlCenterDialog(controlCenter);
  });
  // The login window's registrations, made as it is built: the process-wide pointer, the tray, the
  // dialog state manager, and the session's notifications, whose registration publishes its title
  // as the window a second start finds. Its native window exists (hidden) from then on.
  SessionMessagePump sessionPump;
  windows.setMainDialogHook([tray, &sessionPump](MainDialog* mainDialog) {
    g_shellMainDialog = mainDialog;
    tray->setMainDialog(mainDialog);
    DialogStateMgr::instance()->addDialog(mainDialog);
    (void)mainDialog->winId();
    sessionPump.start();
    sessionPump.followWindowTitle(mainDialog);
  });

  QList<QPointer<QWidget>> heldPolish;
  framePaintLog->setFirstFrameHook([&windows, &heldPolish] {
    releasePolish(heldPolish);
    prepareKitBoxes();
    windows.buildAll();
    qDebug() << "windows built after the first frame";
  });
  const int count = DbHelper::instance()->fingerprintCountOfUser(DbHelper::instance()->currentUser().sid);
  showFirstWindow(count, isStartupArg(argc, argv), windows);
  // The windows not shown yet are polished after the first frame (the autorun flash has painted
  // it already).
  if (!framePaintLog->firstFramePainted()) heldPolish = holdBackPolish();

  const int result = g_termRequested ? 0 : app.exec();

  sessionPump.stop();
  // The worker, update-check and preload threads reach the windows through process-wide
  // pointers: they are stopped and joined before any window goes.
  FingerPrintService::instance()->shutdown();
  UpgradeChecker::instance()->shutdown();
  AppHelper::waitPreload();
  NewDeviceDialog::setTrayHook(nullptr);
  g_shellMainDialog = nullptr;
  g_shellControlCenter = nullptr;
  windows.deleteWindows();
  return result;
}
