// ControlCenterDialog: the main window once the user is verified. Both hands, and for each of the
// ten fingers a finger button whose hover menu enrols the finger or deletes its enrolment, an
// application button that opens the finger's application list, and a fingerprint-logon marker;
// the check box above switches fingerprint logon for the current Windows user. While the window
// is in use the fingerprint service runs its application identify worker, whose callback
// (onIdentifyResult) reports to the identify tip through s_showIdentifyTips and starts the
// finger's applications.
//
// The start-up makes one window without parent and wires it:
//   login window  showControlCenter(QPoint) -> showSelf(QPoint)
//   this          s_showIdentifyTips(QPoint,QString) -> identify tip showSelf(QPoint,QString)
//   this          s_logout(QPoint,QString) -> login window showSelf(QPoint,QString)
//   identify tip  s_showAppMrgDlg(int,int) -> slot_showAppMgrDlg(int,int)
//   identify tip  s_showControlCenterDlg() -> slotActionMain()
// An autorun start calls showSelf(QPoint(), false); the session event filter invokes flashShow by
// name.
//
// Threads: everything runs on the GUI thread except the two static callbacks. onIdentifyResult
// runs on the identify worker and onNewVersionInfo on the update check's thread; they touch no
// widget and only emit signals of the window, which are queued to the GUI thread. The position
// handed to the tip is kept in a member written on the GUI thread whenever the window moves.
#pragma once

#include <QList>
#include <QMap>
#include <QPoint>
#include <QScopedPointer>
#include <QString>

#include <atomic>

#include "app/kit/basedialog.h"

class IdentifyTipFlow;
class KovaPushButton;
class QCloseEvent;
class QEvent;
class QFrame;
class QMenu;
class QMoveEvent;
class QPushButton;
class QToolButton;

namespace Ui {
class ControlCenterDialog;
}

// The finger button looks (the finger enrolled / not enrolled) and the application button looks
// (the finger starts applications / none). The finger button looks also hide the menu arrow.
extern const QString g_fingerOnStyle;
extern const QString g_fingerOffStyle;
extern const QString g_appOnStyle;
extern const QString g_appOffStyle;
// The fingerprint-logon marker looks (switched on / off).
extern const QString g_winOnStyle;
extern const QString g_winOffStyle;

class ControlCenterDialog : public BaseDialog {
  Q_OBJECT

 public:
  explicit ControlCenterDialog(QWidget* parent = nullptr);
  ~ControlCenterDialog() override;

  // Shows the window off screen for 1.5 s, then closes it again (it ends hidden and centred,
  // with its own flags). Invoked by name by the session event filter.
  Q_INVOKABLE void flashShow();

  // The application identify worker's callback (handOrCode, finger as IdentifyCallback).
  static void onIdentifyResult(int handOrCode, int finger);
  // The daily update check's callback: hands the version map to the GUI thread.
  static void onNewVersionInfo(QMap<QString, QString> verInfo);
  // What onIdentifyResult does with each event (pages of the tip, applications, pauses); its
  // request hook is the window's signal. Tests may wrap the other hooks.
  static IdentifyTipFlow& identifyFlow();

  // The top-left point at which a window of w x h is centred over this one.
  QPoint centredPos(int w, int h) const;
  // The fingerprint-logon marker look for Qt::Checked (2) or Qt::Unchecked (0); other values
  // change nothing.
  void setWinButtonsStyle(int state);
  // Opens an enrolment dialog without a finger (not used by the rest of the program).
  void showEnrollDialog();

  // The position handed to the identify tip: the window's, as last seen on the GUI thread.
  QPoint tipPosition() const;

  const QList<QToolButton*>& navButtons() const { return m_navButtons; }
  const QList<KovaPushButton*>& fingerButtons() const { return m_fingerButtons; }
  const QList<QFrame*>& fingerFrames() const { return m_fingerFrames; }
  const QList<QPushButton*>& appButtons() const { return m_appButtons; }
  Qt::WindowFlags savedFlags() const { return m_savedFlags; }

 signals:
  void s_showIdentifyTips(QPoint pos, QString frameName);
  void s_showNewVerDlg(QMap<QString, QString> verInfo);
  void s_logout(QPoint pos, QString frameName);

 public slots:
  void showSelf(QPoint pos);
  void showSelf(QPoint pos, bool isStartup);
  void closeEvent(QCloseEvent* e) override;
  void slot_showAppMgrDlg(int hand, int finger);
  void slot_showNewVerDlg(QMap<QString, QString> verInfo);
  void slotActionMain();
  void slotActionExitApp();
  void buttonClickedLeft();
  void winBtnClicked();
  void fpMenuClicked();
  void fpMenuDeleteFpClicked();
  void appBtnClicked();
  void on_FpLoginChk_stateChanged(int arg1);
  void changeEvent(QEvent* event) override;

 protected:
  void moveEvent(QMoveEvent* event) override;

 private:
  void initNavButtons();
  void initFingerButtons();
  void refreshFingerButtons();
  // The fingerprint logon box and the Windows buttons' look as stored, without storing anything.
  void showStoredFpLogin();
  void retranslateButtons();
  void buildEnrolMenu(QMenu* menu, const QString& buttonName);
  void buildEnrolledMenu(QMenu* menu, const QString& buttonName);
  // Empties a menu; its actions are freed once the running signal is over.
  static void clearMenu(QMenu* menu);
  template <typename T>
  static T* findWidgetByName(const QList<T*>& list, const QString& name);
  void applyAppButtonLook(QPushButton* button);
  void applyAppButtonLook(QPushButton* button, int appCount);
  void setNavChecked(QToolButton* button, bool checked);
  void restartAppIdentify();
  // Runs a child dialog modally, known to the dialog state manager meanwhile; its result.
  int execChild(QDialog& dlg);
  void rememberPosition();

  QScopedPointer<Ui::ControlCenterDialog> ui;
  // The product's own names (m_...): the two navigation buttons, the ten finger buttons and
  // their frames, the ten application buttons (left little finger first), the window flags of
  // construction, set again when the window shows.
  QList<QToolButton*> m_navButtons;
  QList<KovaPushButton*> m_fingerButtons;
  QList<QFrame*> m_fingerFrames;
  QList<QPushButton*> m_appButtons;
  Qt::WindowFlags m_savedFlags;
  // The window's position for the identify tip, packed as x << 32 | y (GUI thread writes, the
  // identify worker reads).
  std::atomic<long long> tipPos_{0};
};
