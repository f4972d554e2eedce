// Stand-in for the control centre while the real window is being written: only the interface
// that the start-up code, the login window and the session event filter use. It is replaced by
// the real class at merge.
#pragma once

#include <QMap>
#include <QPoint>
#include <QString>

#include "app/kit/basedialog.h"

class ControlCenterDialog : public BaseDialog {
  Q_OBJECT

 public:
  explicit ControlCenterDialog(QWidget* parent = nullptr);
  ~ControlCenterDialog() override;

  // The application identify thread's callback.
  static void onIdentifyResult(int handOrCode, int finger);
  // Shows the window off screen for 1500 ms and closes it again.
  Q_INVOKABLE void flashShow();

 signals:
  void s_showIdentifyTips(QPoint pos, QString frameName);
  void s_showNewVerDlg(QMap<QString, QString> verInfo);
  void s_logout(QPoint pos, QString frameName);

 public slots:
  void showSelf(QPoint pos);
  void showSelf(QPoint pos, bool isStartup);
  void slot_showAppMgrDlg(int hand, int finger);
  void slot_showNewVerDlg(QMap<QString, QString> verInfo);
  void slotActionMain();
  void slotActionExitApp();
};
