#include "app/shell/systemtray.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include <QPoint>
#include <QString>

#include "app/kit/basedialog.h"
#include "app/resources/resources.h"
#include "app/services/fingerprintservice.h"
#include "app/shell/shellglobals.h"
#include "platform/clock.h"

static void registerTrayResources() { Q_INIT_RESOURCE(tray); }

SystemTray* SystemTray::instance() {
  static SystemTray* tray = new SystemTray();
  return tray;
}

SystemTray::SystemTray() : QWidget(nullptr) {
  registerTrayResources();
  initTessalyResources();
  const QIcon& appIcon = programIcon();
  const QString tip = QStringLiteral("Tessaly");
  resumeTrayIcon = new QSystemTrayIcon();
  resumeTrayIcon->setIcon(appIcon);
  resumeTrayIcon->setToolTip(tip);
  controlCenterTrayIcon = new QSystemTrayIcon();
  controlCenterTrayIcon->setIcon(appIcon);
  controlCenterTrayIcon->setToolTip(tip);
  connect(resumeTrayIcon, &QSystemTrayIcon::activated, this, &SystemTray::slotActivateResumeTray);
  connect(controlCenterTrayIcon, &QSystemTrayIcon::activated, this, &SystemTray::slotActivateControlcenterTray);

  exitAction_ = new QAction(QIcon(QStringLiteral(":/kovaImages/quit.png")), tr("退出"), this);
  connect(exitAction_, &QAction::triggered, this, &SystemTray::slotActionExitApp);

  resumeMenu_ = new QMenu(this);
  resumeOpenAction_ = resumeMenu_->addAction(tr("打开Tessaly"));
  connect(resumeOpenAction_, &QAction::triggered, this, &SystemTray::slotActionResumeApp);
  resumeMenu_->addSeparator();
  resumeMenu_->addAction(exitAction_);
  resumeTrayIcon->setContextMenu(resumeMenu_);

  controlCenterMenu_ = new QMenu(this);
  mainOpenAction_ = controlCenterMenu_->addAction(tr("打开Tessaly"));
  connect(mainOpenAction_, &QAction::triggered, this, &SystemTray::slotActionMain);
  controlCenterMenu_->addSeparator();
  controlCenterMenu_->addAction(exitAction_);
  controlCenterTrayIcon->setContextMenu(controlCenterMenu_);
}

void SystemTray::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    exitAction_->setText(tr("退出"));
    resumeOpenAction_->setText(tr("打开Tessaly"));
    mainOpenAction_->setText(tr("打开Tessaly"));
  }
  QWidget::changeEvent(event);
}

SystemTray::~SystemTray() {
  delete resumeTrayIcon;
  delete controlCenterTrayIcon;
}

FingerPrintService* SystemTray::service() const { return service_ ? service_ : FingerPrintService::instance(); }

void SystemTray::showControlCenterTray() {
  resumeTrayIcon->hide();
  controlCenterTrayIcon->show();
}

void SystemTray::showResumeTray() {
  controlCenterTrayIcon->hide();
  resumeTrayIcon->show();
}

void SystemTray::openProgram(const QString& pageName) {
  if (g_isVerified) {
    const bool controlCenterOpen = controlCenterDialog && controlCenterDialog->isVisible();
    const bool mainOpen = mainDialog && mainDialog->isVisible();
    if (controlCenterOpen || mainOpen) return;
    service()->stop();
    if (mainDialog)
      QMetaObject::invokeMethod(mainDialog, "showSelf", Qt::DirectConnection, Q_ARG(QPoint, QPoint()),
                                Q_ARG(QString, pageName));
  } else if (newDeviceDialog) {
    newDeviceDialog->show();
  }
}

void SystemTray::slotActionResumeApp() { openProgram(QString()); }

void SystemTray::slotActionMain() { openProgram(QStringLiteral("frameFp")); }

void SystemTray::slotActivateResumeTray(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) slotActionResumeApp();
}

void SystemTray::slotActivateControlcenterTray(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) slotActionResumeApp();
}

void SystemTray::slotActionExitApp() {
  resumeTrayIcon->hide();
  controlCenterTrayIcon->hide();
  service()->stop();
  platform::sleepMs(200);
  // As the windows end the program: main's end joins the threads before the windows go.
  BaseDialog::endProgram(0);
}
