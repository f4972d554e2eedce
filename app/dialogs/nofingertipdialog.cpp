#include "app/dialogs/nofingertipdialog.h"

#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimerEvent>
#include <algorithm>

#include "app/dialogs/tipsresources.h"
#include "app/util/systemhelper.h"
#include "ui_nofingertipdialog.h"

int NoFingerTipDialog::s_slideOffset = 0;
int NoFingerTipDialog::s_slideTimerId = 0;
int NoFingerTipDialog::s_closeTimerId = 0;

namespace {

NoFingerTipDialog::PointerTest& pointerTest() {
  static NoFingerTipDialog::PointerTest test;
  return test;
}

// The desktop's available area (the screen without the task bar).
QRect availableArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

NoFingerTipDialog::NoFingerTipDialog(QWidget* parent) : BaseDialog(parent), ui(new Ui::NoFingerTipDialog) {
  initTipsResources();
  ui->setupUi(this);
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::Tool);

  const QRect area = availableArea();
  move(area.width(), area.height() - height());

  ui->pushButton->setCursor(Qt::PointingHandCursor);
  ui->checkBox->setCursor(Qt::PointingHandCursor);
}

NoFingerTipDialog::~NoFingerTipDialog() = default;

void NoFingerTipDialog::resetToastState() {
  s_slideOffset = 0;
  s_slideTimerId = 0;
  s_closeTimerId = 0;
}

void NoFingerTipDialog::setPointerTest(PointerTest test) { pointerTest() = std::move(test); }

void NoFingerTipDialog::showToast() {
  show();
  s_slideTimerId = startTimer(kSlideIntervalMs, Qt::CoarseTimer);
  s_closeTimerId = startTimer(kCloseIntervalMs, Qt::CoarseTimer);
}

void NoFingerTipDialog::timerEvent(QTimerEvent* event) {
  if (event->timerId() == s_slideTimerId && s_slideTimerId != 0)
    slideStep();
  else if (event->timerId() == s_closeTimerId && s_closeTimerId != 0)
    autoClose();
}

void NoFingerTipDialog::slideStep() {
  const QRect area = availableArea();
  if (s_slideOffset < width()) {
    s_slideOffset = std::min(s_slideOffset + kSlideStep, width());
    move(area.width() - s_slideOffset, area.height() - height());
  }
  if (s_slideOffset >= width()) {
    killTimer(s_slideTimerId);
    s_slideTimerId = 0;
  }
}

bool NoFingerTipDialog::pointerOnToast() const {
  if (pointerTest()) return pointerTest()(*this);
  return frameGeometry().contains(QCursor::pos());
}

void NoFingerTipDialog::autoClose() {
  if (pointerOnToast()) return;  // the timer keeps running: the test repeats every 20 seconds
  killTimer(s_closeTimerId);
  s_closeTimerId = 0;
  close();
  if (!toGuide) {
    endProgram(0);
  }
}

void NoFingerTipDialog::on_pushButton_clicked() {
  toGuide = true;
  hide();
  delayMs(kGuideDelayMs);
  emit s_showUserGuide();
}

void NoFingerTipDialog::on_checkBox_stateChanged(int state) {
  if (state == Qt::Unchecked)
    SystemHelper::instance()->setAutoRun();
  else if (state == Qt::Checked)
    SystemHelper::instance()->removeAutoRun();
}

void NoFingerTipDialog::closeEvent(QCloseEvent* e) { Q_UNUSED(e); }

void NoFingerTipDialog::changeEvent(QEvent* event) {
  if (retranslateOnLanguageChange(ui.data(), event)) return;
  QWidget::changeEvent(event);
}
