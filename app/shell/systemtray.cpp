#include "app/shell/systemtray.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include <QPoint>
#include <QString>

#include <cstdlib>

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
  const QIcon appIcon(QStringLiteral(":app.ico"));
  const QString tip = QStringLiteral("Tessaly");
  resumeTrayIcon = new QSystemTrayIcon();
  resumeTrayIcon->setIcon(appIcon);
  resumeTrayIcon->setToolTip(tip);
  controlCenterTrayIcon = new QSystemTrayIcon();
  controlCenterTrayIcon->setIcon(appIcon);
  controlCenterTrayIcon->setToolTip(tip);
  connect(resumeTrayIcon, &QSystemTrayIcon::activated, this, &SystemTray::slotActivateResumeTray);
  connect(controlCenterTrayIcon, &QSystemTrayIcon::activated, this, &SystemTray::slotActivateControlcenterTray);

  m_exitAction = new QAction(QIcon(QStringLiteral(":/kovaImages/quit.png")), tr("退出"), this);
  connect(m_exitAction, &QAction::triggered, this, &SystemTray::slotActionExitApp);

  m_resumeMenu = new QMenu(this);
  m_resumeOpenAction = m_resumeMenu->addAction(tr("打开Tessaly"));
  connect(m_resumeOpenAction, &QAction::triggered, this, &SystemTray::slotActionResumeApp);
  m_resumeMenu->addSeparator();
  m_resumeMenu->addAction(m_exitAction);
  resumeTrayIcon->setContextMenu(m_resumeMenu);

  m_controlCenterMenu = new QMenu(this);
  m_mainOpenAction = m_controlCenterMenu->addAction(tr("打开Tessaly"));
  connect(m_mainOpenAction, &QAction::triggered, this, &SystemTray::slotActionMain);
  m_controlCenterMenu->addSeparator();
  m_controlCenterMenu->addAction(m_exitAction);
  controlCenterTrayIcon->setContextMenu(m_controlCenterMenu);
}

void SystemTray::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    m_exitAction->setText(tr("退出"));
    m_resumeOpenAction->setText(tr("打开Tessaly"));
    m_mainOpenAction->setText(tr("打开Tessaly"));
  }
  QWidget::changeEvent(event);
}

SystemTray::~SystemTray() {
  delete resumeTrayIcon;
  delete controlCenterTrayIcon;
}

FingerPrintService* SystemTray::service() const { return m_service ? m_service : FingerPrintService::instance(); }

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
  std::exit(0);
}
