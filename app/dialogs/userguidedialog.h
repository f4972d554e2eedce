// UserGuideDialog: the first-use guide of a Windows user without an enrolled finger. Three
// steps on pages of one window: (1) the account's Windows password, checked and recorded with
// the account in the database; (2) a finger chosen on a picture of both hands; (3) that finger
// enrolled with three presses. The done page offers to lock the computer at once (to try the
// fingerprint logon on the lock screen) or to go on to the login window. Closing the guide ends
// the program.
//
// The enrolment runs on the fingerprint service's enrol worker; its callback onEnrollEvent
// touches no widget and reaches the guide only through the signals s_enrollMsg and s_accept,
// queued to the GUI thread. Each finger chosen is one enrolment: "取消" or closing ends it, and a
// callback that arrives for an enrolment that has ended stores nothing and shows nothing.
//
// The start-up code connects s_showMainDlg(QPoint, QString) to the login window's showSelf and
// the no-finger tip's s_showUserGuide() to show().
#pragma once

#include <QPoint>
#include <QScopedPointer>
#include <QString>

#include "app/kit/basedialog.h"

class QCloseEvent;
class QEvent;
class QMovie;
class QShowEvent;

namespace Ui {
class UserGuideDialog;
}

class UserGuideDialog : public BaseDialog {
  Q_OBJECT

 public:
  explicit UserGuideDialog(QWidget* parent = nullptr);
  ~UserGuideDialog() override;

  // The enrol worker's callback (code, value as touchlink's enrolment events).
  static void onEnrollEvent(int code, int value);

  // Stops and deletes the current animation and starts one of gifFile on "enrollGif".
  void setEnrollMovie(const QString& gifFile);

  // The finger last chosen (hand 0 left, 1 right; finger 1 thumb .. 5 little; 0 before any).
  int enrollHand() const { return hand; }
  int enrollFinger() const { return finger; }
  QMovie* enrollMovie() const { return movie; }

 signals:
  void s_enrollMsg(int nType, int nDumplicateId);
  void s_accept();
  void s_showMainDlg();
  void s_showMainDlg(QPoint pos, QString frameName);

 public slots:
  void fpMenuClicked();
  void on_validatePswBtn_clicked();
  void slot_switchEnrollingImage(int nType, int nDumplicateId);
  void slot_accept();
  void on_registerBtn_5_clicked();
  void on_explorerMoreBtn_clicked();
  void on_cancelEnrollBtn_clicked();

 protected slots:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* event) override;

 protected:
  // The application list is scanned in the background from the guide's first show, as from the
  // login window's, ready for the control centre the guide leads to.
  void showEvent(QShowEvent* e) override;

 private:
  void buildFingerButtons();
  void resetEnrollPage();
  void showDuplicate(int page);
  void showStoreFailure();
  // Ends the running enrolment: its late callbacks are dropped from now on.
  static void endEnrollment();

  QScopedPointer<Ui::UserGuideDialog> ui;
  QMovie* movie = nullptr;
  int hand = 0;
  int finger = 0;
};
