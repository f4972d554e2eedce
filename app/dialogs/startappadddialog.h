// StartAppAddDialog: the modal window in which the user chooses the programs (at most twenty)
// that one finger starts. The upper list holds the finger's programs; the lower list offers the
// programs of the application scan, then the programs added by hand, then a tile that adds one
// more program by hand; the lower list comes when the scan is done (on its own thread), and the
// window answers meanwhile. "完成" stores the finger's list and the hand-added list in the settings
// store and accepts; any other way out stores nothing.
//
//   StartAppAddDialog dlg(parent);
//   dlg.setFinger("0", "2");     // left index finger
//   if (dlg.exec() == QDialog::Accepted) ... dlg.addedAppCount() ...
//
// Every tile button carries its list index as its object name: upper tiles index addedApps,
// candidate tiles 0..n-1 index candiApps, hand-added tiles n+j index manualApps (n = candiApps'
// size).
#pragma once

#include <QList>
#include <QScopedPointer>
#include <QString>

#include "app/kit/basedialog.h"
#include "app/services/apphelper.h"

class QEvent;
class QFrame;
class QScrollArea;

namespace Ui {
class StartAppAddDialog;
}

class StartAppAddDialog : public BaseDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxApps = 20;

  explicit StartAppAddDialog(QWidget* parent = nullptr);
  ~StartAppAddDialog() override;

  // hand "0" left / "1" right, finger "1" thumb .. "5" little finger (decimal texts).
  void setFinger(const QString& hand, const QString& finger);
  int addedAppCount() const { return addedApps.size(); }

  const QList<AppRecord>& addedList() const { return addedApps; }
  const QList<AppRecord>& candiList() const { return candiApps; }
  const QList<AppRecord>& manualList() const { return manualApps; }

  void refreshAppLists();
  AppRecord findCandiAppByPath(const QString& path) const;
  static void setCandiShownByPath(QList<AppRecord>& list, const QString& path, bool flag);

 signals:
  void s_UpdateImageList(QWidget* pWidget);

 private slots:
  void removeAddedApp();
  void removeManualApp();
  void addCandiApp();
  void addManualApp();
  void on_pushButton_clicked();
  void addNewManualApp();
  void updateImageList(QWidget* pWidget);

 protected slots:
  void changeEvent(QEvent* event) override;

 private:
  void initApps(int hand, int finger);
  // The application list's copies (candiApps, manualApps), shown.
  void takeAppLists(AppHelper* helper);
  void fillAddedApps(QScrollArea* area);
  void fillCandiApps(QScrollArea* area);
  QFrame* createAddedAppItem(const AppRecord& app, int index);
  QFrame* createCandiAppItem(const AppRecord& app, int index);
  QFrame* createManualAppItem(const AppRecord& app, int index);
  QFrame* createAddNewItem();
  static bool containsApp(const QList<AppRecord>& list, const AppRecord& app);
  // The list index carried by the sending button's object name; -1 when there is none.
  int senderIndex() const;
  void setFingerText();

  QScopedPointer<Ui::StartAppAddDialog> ui;
  int hand = 0;
  int finger = 0;
  QList<AppRecord> addedApps;
  QList<AppRecord> candiApps;
  QList<AppRecord> manualApps;
  bool listsTaken_ = false;  // candiApps and manualApps hold the application list's copies
};
