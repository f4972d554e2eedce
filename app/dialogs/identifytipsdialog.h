// IdentifyTipsDialog: the small window on top of the desktop that tells what became of a finger
// laid on the module while the control centre listens for fingers that start applications. Its
// pages: identifying, opening the finger's applications (count and icons), finger without
// applications (offers the finger's application list), finger not enrolled (offers the control
// centre), identification failed.
#pragma once

#include <QList>
#include <QPoint>
#include <QScopedPointer>
#include <QString>
#include <atomic>

#include "app/kit/basedialog.h"
#include "app/services/apphelper.h"

namespace Ui {
class IdentifyTipsDialog;
}

// Handed over beside the control centre's s_showIdentifyTips signal. The identify callback writes
// them on its worker thread before it emits the signal (the queued delivery then makes them
// visible to the GUI thread) and not again before the next finger is identified.
extern QList<AppRecord> g_identifiedApps;  // applications of the finger just identified
extern int g_noAppHand;                    // 0 left, 1 right: the finger without applications
extern int g_noAppFinger;                  // 1 thumb .. 5 little finger
// Set on the GUI thread by "暂时不关联", polled by the callback on its worker thread.
extern std::atomic<bool> g_skipAppAssociate;

class IdentifyTipsDialog : public BaseDialog {
  Q_OBJECT

 public:
  explicit IdentifyTipsDialog(QWidget* parent = nullptr);
  ~IdentifyTipsDialog() override;

  // The most icons the opening page shows.
  static constexpr int kMaxIcons = 5;

 signals:
  void s_showAppMrgDlg(int hand, int finger);
  void s_showControlCenterDlg();

 public slots:
  // Shows the named page; an empty name hides the tip. pos is not used.
  void showSelf(QPoint pos, QString frameName);

 private slots:
  void on_LoginBtn_2_clicked();
  void on_LoginBtn_3_clicked();
  void on_regBtnLater_clicked();
  void on_regNowBtn_clicked();

 protected slots:
  void changeEvent(QEvent* event) override;

 private:
  void initFrames();
  void fillOpeningApps();
  void clearIconLayout();

  QScopedPointer<Ui::IdentifyTipsDialog> ui;
};
