// MainDialog: the login window. The current Windows user proves who they are by laying an
// enrolled finger on the module (page "frameFp") or by typing their Windows password (page
// "frameUser"); a login opens the control centre and marks the user as verified for the rest of
// the run (g_isVerified). Created once by the start-up code and shown through showSelf, which
// starts the fingerprint service's login identify thread.
//
// onIdentifyResult runs on that worker thread: it reaches the window only through queued signals
// and queued calls, and its waits are sleeps, so it never waits for the GUI thread.
#pragma once

#include <QPoint>
#include <QScopedPointer>
#include <QString>

#include <atomic>

#include "app/kit/basedialog.h"

namespace Ui {
class MainDialog;
}

class QCloseEvent;
class QKeyEvent;
class QMovie;

class MainDialog : public BaseDialog {
  Q_OBJECT

 public:
  explicit MainDialog(QWidget* parent = nullptr);
  ~MainDialog() override;

  // The login identify thread's callback: (kIdentifyMatched, 0) a page matched, (kIdentifyFailed,
  // 0) no finger of this user matched, (hand, finger) a finger of this user: login.
  static void onIdentifyResult(int status, int value);

 signals:
  void showControlCenter(QPoint pos);
  void s_hideSelf();
  void s_switchMovie(QString gifFile);

 public slots:
  // Shows the window on frameName, or (empty) on the page that suits the user, and starts the
  // login identify thread. pos is not used.
  void showSelf(QPoint pos, QString frameName);
  void hideSelf();

 protected slots:
  void closeEvent(QCloseEvent* e) override;
  // Return and Enter press "登录"; every other key is dropped (Escape does not close).
  void keyPressEvent(QKeyEvent* event) override;

 private slots:
  void on_switchFpLoginBtn_clicked();
  void on_LoginBtn_clicked();
  void on_switchBtn_clicked();
  void on_editPsw_textChanged(const QString& arg1);

 public slots:
  void slot_switchMovie(QString gifFile);

 protected slots:
  void changeEvent(QEvent* event) override;

 private:
  void initUi();
  void fillUserName();
  // Sets the tip under the animation from any thread (queued to the GUI thread).
  void postFpTip(const QString& text);
  // The current user's row, written again when it is missing; false when it still is.
  bool ensureUserRow(const std::string& sid, const std::string& account, const std::string& pswUtf8);

  QScopedPointer<Ui::MainDialog> ui;
  QMovie* movie = nullptr;
  // The window's position as showSelf left it, for the worker's showControlCenter.
  std::atomic<int> posX_{0}, posY_{0};
};

// The one login window (set by the constructor), through which the static callback reaches it.
extern MainDialog* g_mainDialog;
