// The kit's input box: asks for one value, typed into a line edit (type 0, optionally as a
// password) or picked from a combo box (type 1), with the message box's title bar and countdown.
#pragma once

#include <QDialog>
#include <QString>

#include "app/kit/kitboxframe.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

class KitInputBox : public QDialog {
  Q_OBJECT

 public:
  // The results of exec(): the values of QMessageBox::Ok and QMessageBox::Cancel; a box closed by
  // its countdown ends with 0.
  enum Result { Confirmed = 1024, Cancelled = 4194304 };

  explicit KitInputBox(QWidget* parent = nullptr);
  // The process-wide box, created on first use without parent and never freed.
  static KitInputBox* instance();
  // That box once made, else null.
  static KitInputBox* existing();
  // The value confirmed with "确定"; empty until then.
  QString value() const { return val_; }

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
  // type 0: a line edit with defaultValue as its placeholder (pwd: password echo);
  // type 1: a combo box with the items of defaultValue split at "|".
  void setParameter(const QString& title, int type = 0, int closeSec = 0, const QString& defaultValue = QString(),
                    bool pwd = false);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The texts the box sets itself, in the current language: the buttons, the title, the
  // countdown.
  void retranslate();
  // labTime's countdown: the seconds left, in the current language.
  void showCountdown();

  // The title bar, widgetMain and frame (kitboxframe.h).
  KitBoxFrame parts_;
  QLabel* labInfo_ = nullptr;
  QLineEdit* txtValue_ = nullptr;
  QComboBox* cboxValue_ = nullptr;
  QPushButton* btnOk_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QTimer* timer_ = nullptr;
  int closeSec = 0;
  int currentSec = 0;
  QString val_;
};
