// NewDeviceDialog: the small always-on-top window that tells the user what happens to the
// fingerprint module while the other windows are put aside: no module, another module (with the
// choice to take it into use), the rewriting of the stored templates into a module that lost
// some, and the end of each. One page (frame) per situation, one shown at a time.
//
// The fingerprint service reaches it through attachToService (its hide-all hook, the wait-device
// callback and the new-module signal). waitDeviceCallback runs on the caller's thread and
// touches the window only through the queued s_showSelf. The take-over of a new module ("是") runs
// on a worker of the dialog and reports its progress on the page "frameInitDev" ("n / N").
#pragma once

#include <QPoint>
#include <QScopedPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

#include "app/kit/basedialog.h"

namespace Ui {
class NewDeviceDialog;
}

class FingerPrintService;
class QCloseEvent;
class QEvent;

class NewDeviceDialog : public BaseDialog {
  Q_OBJECT

 public:
  // service: the fingerprint service the dialog drives (FingerPrintService::instance() when null).
  explicit NewDeviceDialog(QWidget* parent = nullptr, FingerPrintService* service = nullptr);
  ~NewDeviceDialog() override;

  // The one dialog (set by the constructor, cleared by the destructor).
  static NewDeviceDialog* instance();

  // The wait-device callback of the fingerprint service: 1 the known module is back, 2 another
  // module, 3 no module (first miss), 4 later misses, 5 the template counts differ.
  static void waitDeviceCallback(int type);

  // Wires the service to the windows: hiding through the dialog state manager, this dialog's
  // wait-device callback, and the service's new-module signal to showSelf (queued).
  void attachToService();

  // Shows the tray icon that fits the verified flag; set by the start-up code that owns the tray.
  static void setTrayHook(std::function<void()> hook);

  FingerPrintService* service() const { return service_; }
  // A take-over started by "是" has not yet ended (its outcome pages included).
  bool takingOver() const { return takingOver_; }

 signals:
  void s_showSelf(QPoint pos, QString frameName);
  void s_hideSelf();
  // From the take-over's worker (queued to the dialog).
  void s_takeOverProgress(int written, int total);
  void s_takeOverEnded(int outcome);

 public slots:
  // An empty frameName hides the window; any other shows that page and the window, centred on
  // the desktop (pos is not used).
  void showSelf(QPoint pos, QString frameName);

 private slots:
  void on_btnExit_clicked();
  void on_btnNoThisDev_clicked();
  void on_btnUseNewDev_clicked();
  void on_btnExit2_clicked();
  void on_btnExit3_clicked();
  void on_pushButton_9_clicked();

 protected slots:
  void changeEvent(QEvent* event) override;

 protected:
  // Ignored while a take-over runs (its outcome page comes when it ends).
  void closeEvent(QCloseEvent* event) override;

 private:
  enum TakeOverOutcome { kTakeOverDone, kTakeOverFailed, kTakeOverNoModule, kTakeOverStopped };
  void showTrayIcon();
  void exitAndWait();
  void showPage(const QString& frameName);
  void runTakeOver();
  void showTakeOverProgress(int written, int total);
  void endTakeOver(int outcome);

  QScopedPointer<Ui::NewDeviceDialog> ui;
  FingerPrintService* service_;
  bool takingOver_ = false;    // GUI thread only
  QStringList deferredPages_;  // showSelf calls during a take-over
  std::atomic<bool> stopTakeOver_{false};
  std::thread takeOver_;
};
