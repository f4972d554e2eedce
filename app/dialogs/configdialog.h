// ConfigDialog: the modal settings window. A navigation column on the left switches between the
// account page (the Windows logon password kept for the current user), the general settings
// (start with Windows, new-version reminder, display language), the version page, help and
// about; a sixth page shows a newer version reported by the daily update check.
//
//   ConfigDialog dlg;                       // no parent; the caller centres it
//   dlg.setVersionInfo(map);                // only for the new-version page
//   dlg.showPage("frameUpgrade2");
//   dlg.exec();
//
// Every setting is written the moment it changes, not on closing.
#pragma once

#include <QList>
#include <QMap>
#include <QScopedPointer>
#include <QString>

#include "app/kit/basedialog.h"

class QEvent;
class QPushButton;

namespace Ui {
class ConfigDialog;
}

class ConfigDialog : public BaseDialog {
  Q_OBJECT

 public:
  explicit ConfigDialog(QWidget* parent = nullptr);
  ~ConfigDialog() override;

  // The reply map of the update check: "verNo", "releaseDate", "note", "downloadUrl".
  void setVersionInfo(const QMap<QString, QString>& verInfo);
  QMap<QString, QString> versionInfo() const { return verInfo; }
  // Shows the page (frame) of that object name; an unknown name leaves every page hidden.
  void showPage(const QString& frameName);
  // Centres the page in the area right of the 133-pixel navigation column, 77 from the top.
  void placePage(QWidget* page);

  // The program that opens the download address: $TESSALY_OPENER, else xdg-open.
  static QString urlOpener();

 private slots:
  void buttonClickedLeft();
  void on_autoRunCheckBox_stateChanged(int state);
  void on_showOnCheckbox_stateChanged(int state);
  void on_checkUpgradeCheckBox_stateChanged(int state);
  void on_autoRunCheckBox_clicked();
  void on_btnCfg_clicked();
  void on_modifyPswBtn_clicked();
  void on_goDownloadBtn_clicked();
  void on_ignoreBtn_clicked();
  void on_cboxMultiLang_currentIndexChanged(int index);
  void on_cboxMultiLang_activated(int index);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void initNavButtons();
  void switchPage(QObject* button);
  void initAccountLabel();
  void initCfgPage();
  void initMultiLang();
  void fillFixedLabels();

  QScopedPointer<Ui::ConfigDialog> ui;
  QList<QPushButton*>* navButtons = nullptr;
  QMap<QString, QString> verInfo;
};
