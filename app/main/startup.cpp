#include "app/main/startup.h"

#include <QApplication>
#include <QColor>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPalette>
#include <QThread>
#include <QWidget>

#include <fontconfig/fontconfig.h>

#include <cstring>

#include "app/dialogs/controlcenterdialog.h"
#include "app/dialogs/identifytipsdialog.h"
#include "app/dialogs/maindialog.h"
#include "app/dialogs/newdevicedialog.h"
#include "app/dialogs/nofingertipdialog.h"
#include "app/dialogs/tipsresources.h"
#include "app/dialogs/userguidedialog.h"
#include "app/kit/basedialog.h"
#include "app/kit/iconhelper.h"
#include "app/kit/kitdefaults.h"
#include "app/kit/kitinputbox.h"
#include "app/kit/kitmessagebox.h"
#include "app/resources/resources.h"
#include "app/shell/dialogstatemgr.h"
#include "app/shell/myfpdeviceeventfilter.h"
#include "app/shell/shellglobals.h"
#include "platform/machinelog.h"
#include "platform/namedmutex.h"
#include "platform/sessionwindow.h"

namespace {
const char kInstanceMutexName[] = "Velorin_Runing_Mutex";
}  // namespace

namespace {
bool g_instanceMutexFailed = false;
}  // namespace

void claimQtMainThread() { (void)QThread::currentThread(); }

FontconfigWarmUp::FontconfigWarmUp() : thread_([] { FcInit(); }) {}

FontconfigWarmUp::~FontconfigWarmUp() { thread_.join(); }

bool hasPreInstance() {
  // Held by the GUI thread until the process ends; an abandoned hold counts as free. Only a hold
  // of another copy says so: a mutex that cannot be made is no other copy.
  static platform::NamedMutex* mutex = new platform::NamedMutex(kInstanceMutexName);
  const platform::WaitResult r = mutex->wait(0);
  g_instanceMutexFailed = r == platform::WaitResult::Failed;
  return r == platform::WaitResult::TimedOut;
}

bool instanceMutexFailed() { return g_instanceMutexFailed; }

void activatePreInstance() {
  const std::string title = BaseDialog::markerTitle().toStdString();
  const platform::SessionWindow window = platform::findWindow(title);
  if (!window.valid()) {
    platform::appendMachineLog("session", "find window title=" + title + " found=0");
    return;
  }
  platform::postWindowMessage(window, WM_SHOW_UP, 0, 0);
}

bool isStartupArg(int argc, char* argv[]) { return argc > 1 && argv[1] && std::strcmp(argv[1], "startup") == 0; }

void showFirstWindow(int fingerCount, bool autorun, MainDialog* mainDialog, ControlCenterDialog* controlCenter,
                     NoFingerTipDialog* noFingerTip, UserGuideDialog* userGuide) {
  qDebug() << "first window: fingers" << fingerCount << "autorun" << autorun;
  if (fingerCount > 0 && autorun) {
    // Verified before the flash: the control centre's showSelf runs events for 1.5 s, and a
    // second start in that time must find the user verified.
    g_isVerified = true;
    controlCenter->showSelf(QPoint(), false);
  } else if (fingerCount > 0) {
    mainDialog->showSelf(QPoint(), QString());
  } else if (autorun) {
    noFingerTip->showToast();
  } else {
    userGuide->show();
  }
}

void showFirstWindow(int fingerCount, bool autorun, StartupWindows& windows) {
  const bool control = fingerCount > 0 && autorun, tip = fingerCount <= 0 && autorun,
             guide = fingerCount <= 0 && !autorun;
  // In this order: the login window before the control centre.
  MainDialog* mainDialog = tip || guide ? nullptr : windows.mainDialog();
  ControlCenterDialog* controlCenter = control ? windows.controlCenter() : nullptr;
  NoFingerTipDialog* noFingerTip = tip ? windows.noFingerTip() : nullptr;
  UserGuideDialog* userGuide = guide ? windows.userGuide() : nullptr;
  showFirstWindow(fingerCount, autorun, mainDialog, controlCenter, noFingerTip, userGuide);
}

StartupWindows::StartupWindows(MainDialog* mainDialog) : mainDialog_(mainDialog) {
  if (mainDialog_) connectMainDialog();
}

StartupWindows::~StartupWindows() { deleteWindows(); }

NewDeviceDialog* StartupWindows::newDeviceDialog() {
  if (newDevice_) return newDevice_;
  newDevice_ = new NewDeviceDialog();
  if (newDeviceHook_) newDeviceHook_(newDevice_);
  return newDevice_;
}

MainDialog* StartupWindows::mainDialog() {
  if (mainDialog_) return mainDialog_;
  // The login window starts the module's work (its identify worker, the session's device
  // notifications): the new-device dialog's hooks come first.
  newDeviceDialog();
  mainDialog_ = new MainDialog();
  ownsMainDialog_ = true;
  connectMainDialog();
  if (mainDialogHook_) mainDialogHook_(mainDialog_);
  return mainDialog_;
}

void StartupWindows::connectMainDialog() {
  connect(mainDialog_, &MainDialog::showControlCenter, this, [this](QPoint pos) { controlCenter()->showSelf(pos); });
}

ControlCenterDialog* StartupWindows::controlCenter() {
  if (controlCenter_) return controlCenter_;
  newDeviceDialog();
  controlCenter_ = new ControlCenterDialog();
  DialogStateMgr::instance()->addDialog(controlCenter_);
  connect(controlCenter_, &ControlCenterDialog::s_showIdentifyTips, this,
          [this](QPoint pos, QString frame) { identifyTips()->showSelf(pos, frame); });
  connect(controlCenter_, &ControlCenterDialog::s_logout, this,
          [this](QPoint pos, QString frame) { mainDialog()->showSelf(pos, frame); });
  if (controlCenterHook_) controlCenterHook_(controlCenter_);
  return controlCenter_;
}

IdentifyTipsDialog* StartupWindows::identifyTips() {
  if (identifyTips_) return identifyTips_;
  identifyTips_ = new IdentifyTipsDialog();
  connect(identifyTips_, &IdentifyTipsDialog::s_showAppMrgDlg, this,
          [this](int hand, int finger) { controlCenter()->slot_showAppMgrDlg(hand, finger); });
  connect(identifyTips_, &IdentifyTipsDialog::s_showControlCenterDlg, this,
          [this] { controlCenter()->slotActionMain(); });
  return identifyTips_;
}

NoFingerTipDialog* StartupWindows::noFingerTip() {
  if (noFingerTip_) return noFingerTip_;
  noFingerTip_ = new NoFingerTipDialog();
  DialogStateMgr::instance()->addDialog(noFingerTip_);
  connect(noFingerTip_, &NoFingerTipDialog::s_showUserGuide, this, [this] { userGuide()->show(); });
  return noFingerTip_;
}

UserGuideDialog* StartupWindows::userGuide() {
  if (userGuide_) return userGuide_;
  userGuide_ = new UserGuideDialog();
  DialogStateMgr::instance()->addDialog(userGuide_);
  connect(userGuide_, qOverload<QPoint, QString>(&UserGuideDialog::s_showMainDlg), this,
          [this](QPoint pos, QString frame) { mainDialog()->showSelf(pos, frame); });
  return userGuide_;
}

void StartupWindows::buildAll() {
  newDeviceDialog();
  mainDialog();
  controlCenter();
  identifyTips();
  noFingerTip();
  userGuide();
}

int StartupWindows::builtCount() const {
  return (controlCenter_ != nullptr) + (identifyTips_ != nullptr) + (noFingerTip_ != nullptr) + (userGuide_ != nullptr);
}

void StartupWindows::deleteWindows() {
  delete userGuide_;
  delete controlCenter_;
  delete identifyTips_;
  delete noFingerTip_;
  userGuide_ = nullptr;
  controlCenter_ = nullptr;
  identifyTips_ = nullptr;
  noFingerTip_ = nullptr;
  if (ownsMainDialog_) {
    delete mainDialog_;
    mainDialog_ = nullptr;
    ownsMainDialog_ = false;
  }
  delete newDevice_;
  newDevice_ = nullptr;
}

QList<QPointer<QWidget>> holdBackPolish() {
  QList<QPointer<QWidget>> held;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) continue;
    // The window's polish covers its children, which have requests of their own.
    QCoreApplication::removePostedEvents(w, QEvent::PolishRequest);
    for (QWidget* child : w->findChildren<QWidget*>())
      QCoreApplication::removePostedEvents(child, QEvent::PolishRequest);
    held << w;
  }
  return held;
}

void releasePolish(const QList<QPointer<QWidget>>& windows) {
  for (const QPointer<QWidget>& w : windows)
    if (w) QCoreApplication::postEvent(w, new QEvent(QEvent::PolishRequest));
}

std::optional<bool> askRestoreOldData() {
  const QMessageBox::StandardButton answer =
      QMessageBox::warning(nullptr, QObject::tr("数据恢复"), QObject::tr("您有旧版本的数据可以恢复，需要恢复吗？"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  if (answer == QMessageBox::Yes) return true;
  if (answer == QMessageBox::No) return false;
  return std::nullopt;
}

void prepareKit() { IconHelper::instance(); }

void prepareKitBoxes() {
  KitMessageBox::instance();
  KitInputBox::instance();
}

void registerWindowResources() {
  initTessalyResources();
  initKitResources();
  initTipsResources();
  Q_INIT_RESOURCE(tray);
  Q_INIT_RESOURCE(configdialog);
  Q_INIT_RESOURCE(enrollart);
  Q_INIT_RESOURCE(appsdlg);
  Q_INIT_RESOURCE(loginart);
}

bool applyStyleSheet(const QString& path) {
  QFile file(path);
  if (!file.open(QFile::ReadOnly)) {
    QMessageBox::warning(nullptr, QStringLiteral("warning"), QStringLiteral("style file open failed"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return false;
  }
  const QString qss = QLatin1String(file.readAll());
  const QString paletteColor = qss.mid(20, 7);
  qApp->setPalette(QPalette(QColor(paletteColor)));
  qApp->setStyleSheet(qss);
  file.close();
  return true;
}

bool WindowShowLog::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->isWindow() && (w->inherits("BaseDialog") || w->inherits("QMessageBox"))) {
      const char* cls = w->metaObject()->className();
      if (type == QEvent::Show)
        qDebug().noquote() << QStringLiteral("window shown: %1 \"%2\" %3x%4")
                                  .arg(QLatin1String(cls), w->windowTitle())
                                  .arg(w->width())
                                  .arg(w->height());
      else
        qDebug().noquote() << QStringLiteral("window hidden: %1").arg(QLatin1String(cls));
    }
  }
  return QObject::eventFilter(watched, event);
}
