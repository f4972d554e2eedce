// The base of the desktop program's application windows: a title bar with the product logo and
// only a close button, the marker window title by which a second start finds the running copy,
// pages kept as frames of one form (one shown at a time, the others moved off the dialog), and
// six self-connected signals through which other threads and windows show, hide, move and close
// the dialog (queued onto the GUI thread when emitted elsewhere).
#pragma once

#include <QEvent>
#include <QList>
#include <QPoint>
#include <QScopedPointer>
#include <QString>

#include <functional>

#include "app/kit/kitwidget.h"

class QLabel;
class QMovie;

namespace Ui {
class BaseDialog;
}

class BaseDialog : public KitWidget {
  Q_OBJECT

 public:
  explicit BaseDialog(QWidget* parent = nullptr);
  ~BaseDialog() override;

  // "_-_-_-|" + the product's display name + "|_-_-_-".
  static QString markerTitle();

  // Waits while processing events (see waitMs in kitsystem.h).
  static void delayShort();  // 600 ms
  static void delayMs(int ms);

  // Ends the program with code, for the windows whose close or time-out ends it: leaves the
  // running event loop (main then stops the threads and deletes the windows), or exits when no
  // loop runs. A test hook takes the place of the end; an empty hook restores it.
  using ExitHook = std::function<void(int code)>;
  static void setExitHook(ExitHook hook);
  static void endProgram(int code);

  void centerFrame(QWidget* frame);
  void hideAllFrames();
  void moveToScreenCenter();
  void fixDialogSize();

  QPoint savedPosition() const { return savedPos; }

 signals:
  void s_showDlg();
  void s_hideDlg();
  void s_moveHide();
  void s_moveBack();
  void s_close();
  void s_showFrame(const QString& frameName);

 public slots:
  void showFrame(const QString& frameName);
  void moveHide();
  void moveBack();

 protected slots:
  void changeEvent(QEvent* event) override;

 protected:
  // On a language change: the form's texts again (nothing while form is still null) and the line
  // "<object name> retranslateUi" in the debug log. False for any other event.
  template <typename Form>
  bool retranslateOnLanguageChange(Form* form, QEvent* event) {
    if (event->type() != QEvent::LanguageChange) return false;
    if (form) {
      form->retranslateUi(this);
      logRetranslated();
    }
    return true;
  }
  void logRetranslated() const;
  // Shows the animation in file on label, started, in place of movie (stopped and freed); the
  // new one belongs to this window.
  void playMovie(QLabel* label, QMovie*& movie, const QString& file);

  // The page frames, in the order the subclass appends them after setting up its own form.
  QList<QWidget*> frames;

 private:
  QScopedPointer<Ui::BaseDialog> ui;
  QPoint savedPos;
};
