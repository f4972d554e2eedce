#include "app/dialogs/newdevicedialog.h"

#include <QDebug>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <atomic>
#include <mutex>
#include <utility>

#include "app/dialogs/tipsresources.h"
#include "app/services/fingerprintservice.h"
#include "app/shell/dialogstatemgr.h"

namespace {

std::atomic<NewDeviceDialog*> g_dialog{nullptr};

std::mutex g_trayLock;
std::function<void()> g_trayHook;

const char* const kPageStyle = "background-color: rgb(255, 212, 45);";
const char* const kButtonStyle =
    "background-color: rgb(255, 255, 255);\nselection-background-color: rgb(238, 238, 238);";

}  // namespace

NewDeviceDialog::NewDeviceDialog(QWidget* parent, FingerPrintService* service)
    : BaseDialog(parent), service_(service ? service : FingerPrintService::instance()) {
  initTipsResources();  // the product image
  setupForm();
  hideTitleBar();
  resize(320, 200);
  setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
  frames << frameInitDev << frameInitFinished << frameInsertOtherDev << frameNewDev << frameNoDev << frameUnknowDev
         << frameInitFailed << frameDevExcept << frameDevConnected;
  // No page is in view until one is chosen (the form's extra page included).
  hideAllFrames();
  frameFoundDev->move(-2000, -2000);
  g_dialog.store(this);
  connect(this, &NewDeviceDialog::s_showSelf, this, &NewDeviceDialog::showSelf);
  connect(this, &NewDeviceDialog::s_hideSelf, this, &QWidget::hide);
  for (QPushButton* b : {btnExit, btnExit2, btnExit3, btnNoThisDev, btnUseNewDev, pushButton_9})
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

QFrame* NewDeviceDialog::addPage(const char* name, int labelY) {
  auto* page = new QFrame(this);
  page->setObjectName(QString::fromLatin1(name));
  page->setGeometry(0, 0, 320, 200);
  page->setStyleSheet(QString::fromLatin1(kPageStyle));
  page->setFrameShape(QFrame::StyledPanel);
  page->setFrameShadow(QFrame::Raised);

  auto* image = new QLabel(page);
  image->setObjectName(QStringLiteral("labelImage_") + QString::fromLatin1(name));
  image->setGeometry(140, 10, 48, 48);
  image->setStyleSheet(QStringLiteral("border-image: url(:/kovaImages/Velorin.png);"));
  image->setText(QString());

  auto* text = new QLabel(page);
  text->setObjectName(QStringLiteral("label_") + QString::fromLatin1(name));
  text->setGeometry(1, labelY, 318, 51);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  QFont font(QStringLiteral("微软雅黑"));
  font.setPointSize(8);
  text->setFont(font);
  return page;
}

QPushButton* NewDeviceDialog::addButton(QFrame* page, const char* name, int x, int width) {
  auto* button = new QPushButton(page);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(x, 140, width, 28);
  button->setStyleSheet(QString::fromLatin1(kButtonStyle));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

void NewDeviceDialog::setupForm() {
  auto label = [](QFrame* page) { return page->findChild<QLabel*>(QStringLiteral("label_") + page->objectName()); };
  frameNoDev = addPage("frameNoDev", 60);
  labelNoDev_ = label(frameNoDev);
  btnExit = addButton(frameNoDev, "btnExit", 90, 141);

  frameNewDev = addPage("frameNewDev", 60);
  labelNewDev_ = label(frameNewDev);
  btnUseNewDev = addButton(frameNewDev, "btnUseNewDev", 60, 76);
  btnNoThisDev = addButton(frameNewDev, "btnNoThisDev", 180, 76);

  frameUnknowDev = addPage("frameUnknowDev", 60);
  labelUnknowDev_ = label(frameUnknowDev);
  btnExit2 = addButton(frameUnknowDev, "btnExit2", 90, 141);

  frameInsertOtherDev = addPage("frameInsertOtherDev", 60);
  labelInsertOtherDev_ = label(frameInsertOtherDev);
  btnExit3 = addButton(frameInsertOtherDev, "btnExit3", 90, 141);

  frameInitDev = addPage("frameInitDev", 80);
  labelInitDev_ = label(frameInitDev);

  frameInitFinished = addPage("frameInitFinished", 60);
  labelInitFinished_ = label(frameInitFinished);
  pushButton_9 = addButton(frameInitFinished, "pushButton_9", 95, 131);

  frameFoundDev = addPage("frameFoundDev", 70);
  labelFoundDev_ = label(frameFoundDev);

  frameInitFailed = addPage("frameInitFailed", 80);
  labelInitFailed_ = label(frameInitFailed);

  frameDevExcept = addPage("frameDevExcept", 70);
  labelDevExcept_ = label(frameDevExcept);

  frameDevConnected = addPage("frameDevConnected", 70);
  labelDevConnected_ = label(frameDevConnected);

  retranslateForm();
  QMetaObject::connectSlotsByName(this);
}

void NewDeviceDialog::retranslateForm() {
  setWindowTitle(tr("Dialog"));
  labelNoDev_->setText(tr("没有检测到指纹仪设备，请插入设备"));
  btnExit->setText(tr("朕知道，退下"));
  labelNewDev_->setText(tr("这是新指纹设备，是否使用该设备？"));
  btnUseNewDev->setText(tr("是"));
  btnNoThisDev->setText(tr("否"));
  labelUnknowDev_->setText(tr("无法识别该设备，请插入其他设备再试试"));
  btnExit2->setText(tr("朕知道，退下"));
  labelInsertOtherDev_->setText(tr("请插入其他设备再试试"));
  btnExit3->setText(tr("朕知道，退下"));
  labelInitDev_->setText(tr("初始化进行中……"));
  labelInitFinished_->setText(tr("完成，可开始使用Tessaly！"));
  pushButton_9->setText(tr("开始体验"));
  labelFoundDev_->setText(tr("检测到设备，正在恢复……"));
  labelInitFailed_->setText(tr("初始化指纹设备失败，请重新插入再试"));
  labelDevExcept_->setText(tr("检测到设备指纹异常，正在恢复..."));
  labelDevConnected_->setText(tr("设备对接完成，可开始使用Velorin！"));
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
  if (event->type() == QEvent::LanguageChange) {
    retranslateForm();
    qDebug().noquote() << objectName() + QStringLiteral(" retranslateUi");
    return;
  }
  BaseDialog::changeEvent(event);
}
