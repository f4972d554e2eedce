// SystemTray: the program's two notification-area icons. They look the same and differ in what
// they lead to: the control-centre icon (the user is verified and the program works in the
// background) and the resume icon (while the new-device dialog has taken over). At most one is
// shown. Each has a menu to open the program or to exit it; a click or double-click opens it.
//
// The windows are handed over by the start-up code and reached through their slots
// (showSelf(QPoint, QString) on the login window), so the tray does not depend on their classes.
// GUI thread only.
#pragma once

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>

#include "app/kit/basedialog.h"
class FingerPrintService;
class QAction;
class QMenu;

class SystemTray : public QWidget {
  Q_OBJECT

 public:
  // The one tray, made on first use and kept until the process ends.
  static SystemTray* instance();

  void setControlCenterDialog(BaseDialog* dialog) { controlCenterDialog = dialog; }
  void setNewDeviceDialog(BaseDialog* dialog) { newDeviceDialog = dialog; }
  void setMainDialog(BaseDialog* dialog) { mainDialog = dialog; }

  void showControlCenterTray();
  void showResumeTray();

  // The service stopped before the login window opens and before exiting
  // (FingerPrintService::instance() when null).
  void setService(FingerPrintService* service) { service_ = service; }

  QSystemTrayIcon* resumeIcon() const { return resumeTrayIcon; }
  QSystemTrayIcon* controlCenterIcon() const { return controlCenterTrayIcon; }
  QMenu* resumeMenu() const { return resumeMenu_; }
  QMenu* controlCenterMenu() const { return controlCenterMenu_; }
  QAction* exitAction() const { return exitAction_; }

 public slots:
  void slotActionResumeApp();

 private slots:
  void slotActivateResumeTray(QSystemTrayIcon::ActivationReason reason);
  void slotActivateControlcenterTray(QSystemTrayIcon::ActivationReason reason);
  void slotActionMain();
  void slotActionExitApp();

 protected:
  // A language change re-applies the texts of the two menus.
  void changeEvent(QEvent* event) override;

 private:
  SystemTray();
  ~SystemTray() override;
  void openProgram(const QString& pageName);
  FingerPrintService* service() const;

  QPointer<BaseDialog> controlCenterDialog;
  QPointer<BaseDialog> newDeviceDialog;
  QPointer<BaseDialog> mainDialog;
  QSystemTrayIcon* resumeTrayIcon = nullptr;
  QSystemTrayIcon* controlCenterTrayIcon = nullptr;
  QMenu* resumeMenu_ = nullptr;
  QMenu* controlCenterMenu_ = nullptr;
  QAction* exitAction_ = nullptr;
  QAction* resumeOpenAction_ = nullptr;
  QAction* mainOpenAction_ = nullptr;
  FingerPrintService* service_ = nullptr;
};
