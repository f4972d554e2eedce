// The kit's message box: a small frameless window with a title bar (title icon, title, countdown,
// close button), an icon for the kind of message, the text and the buttons "确定" and "取消".
// A message may close itself after a number of seconds, counted down in the title bar.
#pragma once

#include <QDialog>

#include "app/kit/kitboxframe.h"

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

class KitMessageBox : public QDialog {
  Q_OBJECT

 public:
  // The results of exec(): the values of QMessageBox::Yes and QMessageBox::No; a box closed by
  // its countdown ends with 0.
  enum Result { Yes = 16384, No = 65536 };
  // The kinds of message given to setMessage().
  enum Type { Information = 0, Question = 1, Error = 2 };

  explicit KitMessageBox(QWidget* parent = nullptr);
  // The process-wide box, created on first use without parent and never freed.
  static KitMessageBox* instance();
  // That box once made, else null.
  static KitMessageBox* existing();

  int closeSeconds() const { return closeSec; }
  int currentSeconds() const { return currentSec; }

 private slots:
  void initControl();
  void initForm();
  void checkSec();
  void on_btnOk_clicked();
  void on_btnMenu_Close_clicked();

 public slots:
  void setIconMain(QChar str, uint size = 9);
  // Replaces text, icon, title and countdown; the box is not shown here. A type other than
  // 0 to 2 keeps the icon, the title and the cancel button as they are.
  void setMessage(const QString& msg, int type, int closeSec = 0);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The texts the box sets itself, in the current language: the buttons, the title of the
  // last message type, the countdown.
  void retranslate();
  // The title of a box of type Information, Question or Error; "" for any other.
  static QString titleOf(int type);
  // labTime's countdown: the seconds left, in the current language.
  void showCountdown();

  // The title bar, widgetMain and frame (kitboxframe.h).
  KitBoxFrame parts_;
  QLabel* labIcoMain_ = nullptr;
  QLabel* labInfo_ = nullptr;
  QPushButton* btnOk_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QTimer* timer_ = nullptr;
  int closeSec = 0;
  int currentSec = 0;
  int messageType_ = -1;
};
