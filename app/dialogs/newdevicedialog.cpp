#include "app/dialogs/newdevicedialog.h"

#include <QDebug>
#include <QEvent>
#include <QPushButton>

#include <atomic>
#include <mutex>
#include <utility>

#include "app/dialogs/tipsresources.h"
#include "app/services/fingerprintservice.h"
#include "app/shell/dialogstatemgr.h"
#include "ui_newdevicedialog.h"

namespace {

std::atomic<NewDeviceDialog*> g_dialog{nullptr};

std::mutex g_trayLock;
std::function<void()> g_trayHook;

}  // namespace

NewDeviceDialog::NewDeviceDialog(QWidget* parent, FingerPrintService* service)
    : BaseDialog(parent), ui(new Ui::NewDeviceDialog), service_(service ? service : FingerPrintService::instance()) {
  initTipsResources();  // the product image
  ui->setupUi(this);
  hideTitleBar();
  resize(320, 200);
  setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
  frames << ui->frameInitDev << ui->frameInitFinished << ui->frameInsertOtherDev << ui->frameNewDev << ui->frameNoDev
         << ui->frameUnknowDev << ui->frameInitFailed << ui->frameDevExcept << ui->frameDevConnected;
  // No page is in view until one is chosen (the form's extra page included).
  hideAllFrames();
  ui->frameFoundDev->move(-2000, -2000);
  g_dialog.store(this);
  connect(this, &NewDeviceDialog::s_showSelf, this, &NewDeviceDialog::showSelf);
  connect(this, &NewDeviceDialog::s_hideSelf, this, &QWidget::hide);
  for (QPushButton* b : {ui->btnExit, ui->btnExit2, ui->btnExit3, ui->btnNoThisDev, ui->btnUseNewDev, ui->pushButton_9})
    b->setCursor(Qt::PointingHandCursor);
}

NewDeviceDialog::~NewDeviceDialog() {
  NewDeviceDialog* self = this;
  g_dialog.compare_exchange_strong(self, nullptr);
}

NewDeviceDialog* NewDeviceDialog::instance() { return g_dialog.load(); }

void NewDeviceDialog::setTrayHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(g_trayLock);
  g_trayHook = std::move(hook);
}

void NewDeviceDialog::attachToService() {
  service_->setHideAllDialogsHook([] { DialogStateMgr::instance()->hideAllDialogs(); });
  service_->setDeviceDialogCallback(&NewDeviceDialog::waitDeviceCallback);
  connect(service_, &FingerPrintService::s_showDeviceDetectDlg, this, &NewDeviceDialog::showSelf, Qt::QueuedConnection);
}

void NewDeviceDialog::showSelf(QPoint pos, QString frameName) {
  Q_UNUSED(pos);
  moveToScreenCenter();
  if (frameName.isEmpty()) {
    hide();
    return;
  }
  showFrame(frameName);
  show();
}

void NewDeviceDialog::waitDeviceCallback(int type) {
  NewDeviceDialog* dialog = g_dialog.load();
  if (!dialog) return;
  FingerPrintService* service = dialog->service_;
  auto page = [dialog](const char* name) { emit dialog->s_showSelf(QPoint(), QString::fromLatin1(name)); };
  switch (type) {
    case kDeviceBack: {
      service->resumeForDialog();
      const int restored = DialogStateMgr::instance()->restoreHiddenDialogs();
      if (restored == 0) {
        page("frameDevConnected");
        delayMs(1500);
      }
      page("");
      break;
    }
    case kDeviceOther:
      page("frameNewDev");
      break;
    case kDeviceMissingFirst:
      page("frameNoDev");
      break;
    case kDeviceMissingAgain:
      qDebug() << "frameNoDev not shown!";
      break;
    case kDeviceCountDiffers:
      page("frameDevExcept");
      delayMs(1000);
      service->rewriteTemplatesToModule();
      page("frameInitFinished");
      delayMs(2000);
      page("");
      delayMs(1000);
      service->resumeForDialog();
      DialogStateMgr::instance()->restoreHiddenDialogs();
      break;
    default:
      break;
  }
}

void NewDeviceDialog::showTrayIcon() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(g_trayLock);
    hook = g_trayHook;
  }
  if (hook) hook();
}

void NewDeviceDialog::exitAndWait() {
  hide();
  showTrayIcon();
  service_->startWaitDevice(&NewDeviceDialog::waitDeviceCallback);
}

void NewDeviceDialog::on_btnExit_clicked() { exitAndWait(); }
void NewDeviceDialog::on_btnExit2_clicked() { exitAndWait(); }
void NewDeviceDialog::on_btnExit3_clicked() { exitAndWait(); }

void NewDeviceDialog::on_btnNoThisDev_clicked() { showSelf(QPoint(), QStringLiteral("frameInsertOtherDev")); }

void NewDeviceDialog::on_btnUseNewDev_clicked() {
  if (service_->init() != 0) {
    // The module cannot be opened: the module check waits for one and reports back.
    service_->deviceDetect();
    return;
  }
  showSelf(QPoint(), QStringLiteral("frameInitDev"));
  delayMs(1000);
  if (!service_->syncTemplatesToModule()) {
    showSelf(QPoint(), QStringLiteral("frameInitFailed"));
    return;
  }
  showSelf(QPoint(), QStringLiteral("frameInitFinished"));
  delayMs(1000);
  emit s_showSelf(QPoint(), QString());
  delayShort();
  service_->resumeForDialog();
  DialogStateMgr::instance()->restoreHiddenDialogs();
}

void NewDeviceDialog::on_pushButton_9_clicked() {
  hide();
  showTrayIcon();
}

void NewDeviceDialog::changeEvent(QEvent* event) {
  if (retranslateOnLanguageChange(ui.data(), event)) return;
  BaseDialog::changeEvent(event);
}
