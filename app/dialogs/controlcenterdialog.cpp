// Stand-in for the control centre (see the header).
#include "app/dialogs/controlcenterdialog.h"

#include <cstdlib>

#include "app/services/fingerprintservice.h"
#include "app/shell/systemtray.h"

ControlCenterDialog::ControlCenterDialog(QWidget* parent) : BaseDialog(parent) {
  resize(1024, 700);
  setWindowTitle(markerTitle());
}

ControlCenterDialog::~ControlCenterDialog() = default;

void ControlCenterDialog::onIdentifyResult(int, int) {}

void ControlCenterDialog::flashShow() {
  move(-10000, -10000);
  show();
  delayMs(1500);
  close();
  moveToScreenCenter();
}

void ControlCenterDialog::showSelf(QPoint pos) { showSelf(pos, true); }

void ControlCenterDialog::showSelf(QPoint, bool isStartup) {
  FingerPrintService::instance()->startStartAppIdentify(&ControlCenterDialog::onIdentifyResult);
  SystemTray::instance()->showControlCenterTray();
  if (isStartup) {
    moveToScreenCenter();
    show();
  } else {
    flashShow();
  }
}

void ControlCenterDialog::slot_showAppMgrDlg(int, int) {}

void ControlCenterDialog::slot_showNewVerDlg(QMap<QString, QString>) {}

void ControlCenterDialog::slotActionMain() { show(); }

void ControlCenterDialog::slotActionExitApp() {
  delayMs(200);
  FingerPrintService::instance()->stop();
  std::exit(0);
}
