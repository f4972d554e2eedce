#include "app/dialogs/newdevicedialog.h"

#include <QCloseEvent>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <mutex>
#include <utility>

#include "app/dialogs/tipsresources.h"
#include "app/services/dbhelper.h"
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
  // Before the form: new flags resolve every child's style again.
  setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
  ui->setupUi(this);
  hideTitleBar();
  resize(320, 200);
  frames << ui->frameInitDev << ui->frameInitFinished << ui->frameInsertOtherDev << ui->frameNewDev << ui->frameNoDev
         << ui->frameUnknowDev << ui->frameInitFailed << ui->frameDevExcept << ui->frameDevConnected;
  // No page is in view until one is chosen (the form's extra page included).
  hideAllFrames();
  ui->frameFoundDev->move(-2000, -2000);
  g_dialog.store(this);
  connect(this, &NewDeviceDialog::s_showSelf, this, &NewDeviceDialog::showSelf);
  connect(this, &NewDeviceDialog::s_hideSelf, this, &QWidget::hide);
  connect(this, &NewDeviceDialog::s_takeOverProgress, this, &NewDeviceDialog::showTakeOverProgress,
          Qt::QueuedConnection);
  connect(this, &NewDeviceDialog::s_takeOverEnded, this, &NewDeviceDialog::endTakeOver, Qt::QueuedConnection);
  for (QPushButton* b : {ui->btnExit, ui->btnExit2, ui->btnExit3, ui->btnNoThisDev, ui->btnUseNewDev, ui->pushButton_9})
    b->setCursor(Qt::PointingHandCursor);
}

NewDeviceDialog::~NewDeviceDialog() {
  NewDeviceDialog* self = this;
  g_dialog.compare_exchange_strong(self, nullptr);
  // A take-over still running stops at its next pause; the module's identifier is then not
  // recorded, so the module is offered again at the next check.
  stopTakeOver_.store(true);
  service_->wakeRewrite();
  if (takeOver_.joinable()) takeOver_.join();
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
  // What the module check reports during a take-over (the take-over's own check of the module)
  // waits for the take-over's outcome page.
  if (takingOver_) {
    deferredPages_ << frameName;
    return;
  }
  showPage(frameName);
}

void NewDeviceDialog::showPage(const QString& frameName) {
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
  if (takingOver_) return;
  if (takeOver_.joinable()) takeOver_.join();
  takingOver_ = true;
  stopTakeOver_.store(false);
  takeOver_ = std::thread([this] { runTakeOver(); });
}

// On the worker: every module call and every pause; the window only through queued signals.
void NewDeviceDialog::runTakeOver() {
  if (service_->init() != 0) {
    // The module cannot be opened: the module check waits for one and reports back.
    service_->deviceDetect();
    emit s_takeOverEnded(kTakeOverNoModule);
    return;
  }
  emit s_takeOverProgress(0, service_->database()->moduleFingerprintCount());
  bool ok = service_->rewritePause(1000, &stopTakeOver_);
  ok = ok && service_->syncTemplatesToModule(
                 [this](int written, int total) { emit s_takeOverProgress(written, total); }, &stopTakeOver_);
  emit s_takeOverEnded(ok ? kTakeOverDone : stopTakeOver_.load() ? kTakeOverStopped : kTakeOverFailed);
}

void NewDeviceDialog::showTakeOverProgress(int written, int total) {
  if (!takingOver_) return;
  if (written == 0) showPage(QStringLiteral("frameInitDev"));
  ui->progressBar_frameInitDev->setRange(0, qMax(total, 1));
  ui->progressBar_frameInitDev->setValue(written);
  ui->labelProgress_frameInitDev->setText(QStringLiteral("%1 / %2").arg(written).arg(total));
}

void NewDeviceDialog::endTakeOver(int outcome) {
  if (takeOver_.joinable()) takeOver_.join();  // it ends right after its last signal
  if (outcome == kTakeOverFailed) showPage(QStringLiteral("frameInitFailed"));
  if (outcome == kTakeOverDone) {
    showPage(QStringLiteral("frameInitFinished"));
    delayMs(1000);
    showPage(QString());
    delayShort();
    service_->resumeForDialog();
    DialogStateMgr::instance()->restoreHiddenDialogs();
  }
  takingOver_ = false;
  // After a take-over that did not end well the module check's report comes next (queued, as the
  // check's signal is); after one that did, it reported the module just taken over as new.
  const QStringList pages = outcome == kTakeOverDone ? QStringList() : deferredPages_;
  deferredPages_.clear();
  for (const QString& page : pages)
    QMetaObject::invokeMethod(
        this, [this, page] { showSelf(QPoint(), page); }, Qt::QueuedConnection);
}

void NewDeviceDialog::on_pushButton_9_clicked() {
  hide();
  showTrayIcon();
}

void NewDeviceDialog::closeEvent(QCloseEvent* event) {
  if (takingOver_) {
    event->ignore();
    return;
  }
  BaseDialog::closeEvent(event);
}

void NewDeviceDialog::changeEvent(QEvent* event) {
  if (retranslateOnLanguageChange(ui.data(), event)) return;
  BaseDialog::changeEvent(event);
}
