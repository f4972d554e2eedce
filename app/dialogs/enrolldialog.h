// EnrollDialog: the small modal window in which the current Windows user enrols one finger by
// pressing it three times on the fingerprint module. setFinger starts the fingerprint service's
// enrol worker; its callback onEnrollEvent runs on that worker, touches no widget and hands every
// event over by a signal queued to the GUI thread. On the stored event the callback saves the new
// template into the database itself, ends the enrolment and lets the dialog accept.
//
//   EnrollDialog dlg;            // no parent; the caller centres it
//   dlg.setFinger(0, 2);         // left index finger
//   if (dlg.exec() == QDialog::Accepted) ...
//
// Closing the window cancels the enrolment (after a short wait with the exit tip shown).
#pragma once

#include <QScopedPointer>
#include <QString>

#include "app/kit/basedialog.h"

class QCloseEvent;
class QEvent;
class QMovie;

namespace Ui {
class EnrollDialog;
}

class EnrollDialog : public BaseDialog {
  Q_OBJECT

 public:
  explicit EnrollDialog(QWidget* parent = nullptr);
  ~EnrollDialog() override;

  // hand 0 left, 1 right; finger 1 thumb .. 5 little finger. Starts the enrolment of the finger's
  // template page for the current Windows user. A user without a database row has no slot of
  // his own: nothing is started then (the tip stays on "preparing").
  void setFinger(int hand, int finger);

  // The enrol worker's callback (code, value as the enrolment events of touchlink); it reaches
  // the dialog that exists at the moment, and does nothing once there is none.
  static void onEnrollEvent(int code, int value);
  static void cancelCallback(int code);

  void playGif(const QString& path);

  int hand() const { return m_hand; }
  int finger() const { return m_finger; }
  bool enrollStarted() const { return m_enrollStarted; }
  QMovie* movie() const { return m_movie; }

 signals:
  void s_enrollMsg(int nType, int nDumplicateId);
  void s_accept();

 protected slots:
  void closeEvent(QCloseEvent* e) override;

 public slots:
  void slot_switchEnrollingImage(int nType, int nDumplicateId);
  void slot_accept();

 protected slots:
  void changeEvent(QEvent* event) override;

 private:
  void showDuplicate(int page);

  QScopedPointer<Ui::EnrollDialog> ui;
  // The product's own names (m_...): the finger enrolled, the animation shown, whether the
  // enrolment was started.
  int m_hand = 0;
  int m_finger = 0;
  QMovie* m_movie = nullptr;
  bool m_enrollStarted = false;
  // Set by setFinger once the enrol worker was started for this dialog.
  bool workerStarted_ = false;
  bool closing_ = false;
};
