// NoFingerTipDialog: the toast shown when Windows started the program for a user without an
// enrolled finger. It slides in from the right edge of the screen above the task bar, offers the
// first-use guide ("现在开启") and the autorun switch ("不再提示"), and when the user does nothing
// it closes itself after 20 seconds and the program ends with exit code 0.
#pragma once

#include <functional>

#include "app/kit/basedialog.h"

namespace Ui {
class NoFingerTipDialog;
}

class QCloseEvent;
class QTimerEvent;

class NoFingerTipDialog : public BaseDialog {
  Q_OBJECT

 public:
  explicit NoFingerTipDialog(QWidget* parent = nullptr);
  ~NoFingerTipDialog() override;

  static constexpr int kSlideIntervalMs = 50;
  static constexpr int kSlideStep = 50;
  static constexpr int kCloseIntervalMs = 20000;
  static constexpr int kGuideDelayMs = 1000;

  // Shows the toast and starts the slide and close timers; once per run.
  void showToast();

  bool toGuideChosen() const { return toGuide; }

  // One toast per process: how far it has slid into view and the ids of its two timers.
  static int slideOffset() { return s_slideOffset; }
  static int slideTimerId() { return s_slideTimerId; }
  static int closeTimerId() { return s_closeTimerId; }
  // Forgets that state, for a second toast in one process.
  static void resetToastState();

  // Whether the pointer rests on the toast; the default asks the cursor position.
  using PointerTest = std::function<bool(const NoFingerTipDialog&)>;
  static void setPointerTest(PointerTest test);  // an empty test restores the default

 signals:
  // Asks for the first-use guide; the start-up code connects it to the guide's show().
  void s_showUserGuide();

 private slots:
  void on_pushButton_clicked();
  void on_checkBox_stateChanged(int state);

 protected slots:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* event) override;

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void slideStep();
  void autoClose();
  bool pointerOnToast() const;

  QScopedPointer<Ui::NoFingerTipDialog> ui;
  bool toGuide = false;

  static int s_slideOffset;
  static int s_slideTimerId;
  static int s_closeTimerId;
};
