#include "app/dialogs/enrolldialog.h"

#include <QCloseEvent>
#include <QDebug>
#include <QEvent>

#include <mutex>
#include <string>

#include "app/dialogs/fingerowner.h"
#include "app/kit/kitboxes.h"
#include "app/services/accounthelper.h"
#include "app/services/dbhelper.h"
#include "app/services/enrollbo.h"
#include "app/services/fingerprintservice.h"
#include "platform/clock.h"
#include "ui_enrolldialog.h"

namespace {

// The dialog that the enrol worker's callback reaches, written by the GUI thread and read by the
// worker, both under the lock; null while no enrolment dialog exists. The callback emits its
// signals under the lock, so the dialog cannot be destroyed in between.
std::mutex g_dialogLock;
EnrollDialog* g_enrollDialog = nullptr;

const char* const kMarkWaiting = "border-image: url(:/kovaImages/cfgFp26.fw.png);";
const char* const kMarkDone = "border-image: url(:/kovaImages/cfgFpOK.fw.png);";

}  // namespace

// The pictures live in this static library: registered before the first dialog uses them.
static void registerEnrollArt() { Q_INIT_RESOURCE(enrollart); }

EnrollDialog::EnrollDialog(QWidget* parent) : BaseDialog(parent), ui(new Ui::EnrollDialog) {
  static const bool artRegistered = (registerEnrollArt(), true);
  (void)artRegistered;
  ui->setupUi(this);
  resize(332, 475);
  {
    std::lock_guard<std::mutex> guard(g_dialogLock);
    g_enrollDialog = this;
  }
  setWindowFlags(windowFlags() | Qt::Tool);
  connect(this, &EnrollDialog::s_enrollMsg, this, &EnrollDialog::slot_switchEnrollingImage, Qt::AutoConnection);
  connect(this, &EnrollDialog::s_accept, this, &EnrollDialog::slot_accept, Qt::AutoConnection);
  playGif(QStringLiteral(":/kovaImages/enroll-first.gif"));
}

EnrollDialog::~EnrollDialog() {
  {
    std::lock_guard<std::mutex> guard(g_dialogLock);
    if (g_enrollDialog == this) g_enrollDialog = nullptr;
  }
  // A dialog ended without its close (Escape, or destroyed while open) must not leave the enrol
  // worker holding the module.
  if (workerStarted_ && FingerPrintService::instance()->serviceMode() == kModeEnroll)
    FingerPrintService::instance()->stop();
}

void EnrollDialog::setFinger(int hand, int finger) {
  m_hand = hand;
  m_finger = finger;
  FingerPrintService* service = FingerPrintService::instance();
  UserRecord user = DbHelper::instance()->userBySid(userSidString());
  if (user.sid.empty()) {
    // Slot 0 belongs to someone else: enrolling there would overwrite that user's template.
    qDebug() << "enroll: the current user has no database row, no enrolment started";
  } else {
    service->setCurEnrollingId(FingerPrintService::templateIdOf(user.userIndex, hand, finger));
    service->startEnroll(&EnrollDialog::onEnrollEvent);
    workerStarted_ = true;
  }
  ui->fingerName->setText(FingerPrintService::fingerName(hand, finger));
}

void EnrollDialog::onEnrollEvent(int code, int value) {
  int hand = 0, finger = 0;
  {
    std::lock_guard<std::mutex> guard(g_dialogLock);
    if (!g_enrollDialog) return;
    hand = g_enrollDialog->m_hand;
    finger = g_enrollDialog->m_finger;
    emit g_enrollDialog->s_enrollMsg(code, value);
  }
  // Holds the module's enrolment, which waits for this callback to return.
  platform::sleepMs(600);
  if (code != KOVA_EVENT_STORED) return;
  {
    // Without a dialog nothing is saved; the service then removes the unsaved template again.
    std::lock_guard<std::mutex> guard(g_dialogLock);
    if (!g_enrollDialog) return;
  }
  FingerPrintService* service = FingerPrintService::instance();
  bool saved = EnrollBO::instance()->saveEnrolledTemplate(service->curEnrollingId(), userSidString(), hand, finger);
  qDebug() << "enroll: template saved:" << saved;
  service->stopEnroll();
  std::lock_guard<std::mutex> guard(g_dialogLock);
  if (g_enrollDialog) emit g_enrollDialog->s_accept();
}

void EnrollDialog::cancelCallback(int code) { qDebug() << "cancel return code:" << code; }

void EnrollDialog::playGif(const QString& path) { playMovie(ui->enrollGif, m_movie, path); }

void EnrollDialog::slot_switchEnrollingImage(int nType, int nDumplicateId) {
  const QString waiting = QLatin1String(kMarkWaiting);
  const QString done = QLatin1String(kMarkDone);
  switch (nType) {
    case KOVA_EVENT_PRESS1:
      ui->enrollTip->setText(tr("第一次录入，请按手指"));
      ui->labelFp1->setStyleSheet(waiting);
      ui->labelFp2->setStyleSheet(waiting);
      ui->labelFp3->setStyleSheet(waiting);
      playGif(QStringLiteral(":/kovaImages/enroll-first.gif"));
      m_enrollStarted = true;
      break;
    case KOVA_EVENT_PRESS2:
      ui->labelFp1->setStyleSheet(done);
      ui->labelFp2->setStyleSheet(waiting);
      ui->labelFp3->setStyleSheet(waiting);
      ui->enrollTip->setText(tr("第二次录入，请按手指"));
      playGif(QStringLiteral(":/kovaImages/enroll-second.gif"));
      break;
    case KOVA_EVENT_PRESS3:
      ui->labelFp2->setStyleSheet(done);
      ui->labelFp3->setStyleSheet(waiting);
      ui->enrollTip->setText(tr("第三次录入，请按手指"));
      playGif(QStringLiteral(":/kovaImages/enroll-third.gif"));
      break;
    case KOVA_EVENT_CAPTURED:
      ui->enrollTip->setText(tr("请离开手指"));
      break;
    case KOVA_EVENT_STORED:
      ui->labelFp3->setStyleSheet(done);
      ui->enrollTip->setText(tr("指纹注册成功！"));
      playGif(QStringLiteral(":/kovaImages/enroll-succ.gif"));
      break;
    case KOVA_EVENT_DUPLICATE:
      showDuplicate(nDumplicateId);
      break;
    default:
      break;
  }
}

void EnrollDialog::showDuplicate(int page) {
  const FingerOwner owner = fingerOwnerOf(page);
  const QString text = tr("该指纹已登记在账号%1的%2，不能重复登记。").arg(owner.account, owner.fingerName);
  // Modal; the enrolment starts again behind the box and the dialog keeps following it.
  execInfoBox(text, 10);
}

void EnrollDialog::slot_accept() { QDialog::accept(); }

void EnrollDialog::closeEvent(QCloseEvent* e) {
  if (closing_) {
    // Already on its way out (a second close during the wait).
    e->ignore();
    return;
  }
  closing_ = true;
  ui->enrollTip->hide();
  ui->enrollTip_2->setText(tr("正在退出登记，请稍等..."));
  ui->enrollTip_2->show();
  delayMs(m_enrollStarted ? 1000 : 5000);
  FingerPrintService::instance()->stop();
  closing_ = false;
  e->accept();
}

void EnrollDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    // The form's texts came back; the finger shown is still the one being enrolled.
    if (m_finger != 0) ui->fingerName->setText(FingerPrintService::fingerName(m_hand, m_finger));
    logRetranslated();
    return;
  }
  QWidget::changeEvent(event);
}
