#include "app/dialogs/userguidedialog.h"
#include "app/dialogs/tipsresources.h"

#include <QAction>
#include <QByteArray>
#include <QCloseEvent>
#include <QDebug>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <QVBoxLayout>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/dialogs/fingerowner.h"
#include "app/kit/kitboxes.h"
#include "app/kit/kittranslate.h"
#include "app/kit/kovapushbutton.h"
#include "app/services/accounthelper.h"
#include "app/services/apphelper.h"
#include "app/services/dbhelper.h"
#include "app/services/enrollbo.h"
#include "app/services/fingerprintservice.h"
#include "app/services/settingsstore.h"
#include "app/util/systemhelper.h"
#include "app/util/wipe.h"
#include "platform/clock.h"
#include "platform/workstation.h"
#include "ui_userguidedialog.h"

namespace {

// The finger frames in the order their buttons are built.
const char* const kFingerFrames[] = {"frameFp_L_1", "frameFp_L_2", "frameFp_L_3", "frameFp_L_4", "frameFp_L_5",
                                     "frameFp_R_1", "frameFp_R_2", "frameFp_R_3", "frameFp_R_4", "frameFp_R_5"};

// A finger not enrolled yet. The menu arrow's rule stands beside the button's own block: inside
// a declaration block Qt drops it and draws the arrow.
const char* const kFingerOffStyle =
    "QPushButton{background-image: url(:/kovaImages/cfgFp.fw.png);"
    "                                                background-repeat: none;"
    "                                                border:1px silid red;text-align:left;"
    "                                                background-color: rgba(255, 255, 255, 0);}"
    "QPushButton::menu-indicator{image:none;}";

const char* const kMarkWaiting = "border-image: url(:/kovaImages/cfgFp26.fw.png);background-color: #FFD42D;";
const char* const kMarkDone = "border-image: url(:/kovaImages/cfgFpOK.fw.png);background-color: #FFD42D;";

// One finger chosen in step 2 is one enrolment. Its page, finger and account are fixed when it
// starts; "取消" and closing the guide cancel it, a stored template completes it. The enrol
// worker's callback acts only for the enrolment that runs when it is called, and stores only
// while that enrolment still runs.
struct Enrolment {
  uint64_t serial = 0;
  bool running = false;
  bool cancelled = false;
  int page = 0;
  int hand = 0;
  int finger = 0;
  std::string sid;
  // The thread that reported for this enrolment (0: none yet).
  uint64_t worker = 0;
};

// Written on the GUI thread, read by the enrol worker; both under the lock. The callback emits
// under it, so the dialog cannot go away in between; it stores outside it (nothing slow under a
// lock the GUI thread takes) and looks again afterwards.
std::mutex g_guideLock;
UserGuideDialog* g_userGuideDialog = nullptr;
Enrolment g_enrolment;
// Worker threads of cancelled enrolments: what they report later belongs to no enrolment.
std::vector<uint64_t> g_retiredWorkers;
uint64_t g_lastThreadTag = 0;

// A number for the calling thread, never given to another thread (thread ids are reused).
uint64_t threadTag() {
  thread_local uint64_t tag = 0;
  if (tag == 0) tag = ++g_lastThreadTag;  // under g_guideLock
  return tag;
}

}  // namespace

// The guide's pictures, and those it shares with the enrolment dialog (the press marks and
// animations), the control centre (the hands and the finger look) and the tips (the product
// picture), live in this static library: registered before the first guide uses them.
static void registerGuideArt() {
  Q_INIT_RESOURCE(guideart);
  Q_INIT_RESOURCE(enrollart);
  Q_INIT_RESOURCE(controlcenterart);
  initTipsResources();
}

UserGuideDialog::UserGuideDialog(QWidget* parent) : BaseDialog(parent), ui(new Ui::UserGuideDialog) {
  static const bool artRegistered = (registerGuideArt(), true);
  (void)artRegistered;
  ui->setupUi(this);
  resize(720, 520);

  frames << ui->frameGuide1 << ui->frameGuide2 << ui->frameGuide3 << ui->frameRegSucc << ui->frameLoginSucc;
  buildFingerButtons();

  ui->editUsername->setText(fromAnsi(currentUserName()));
  ui->editPsw->setAttribute(Qt::WA_InputMethodEnabled, false);

  {
    std::lock_guard<std::mutex> guard(g_guideLock);
    g_userGuideDialog = this;
  }

  connect(this, &UserGuideDialog::s_enrollMsg, this, &UserGuideDialog::slot_switchEnrollingImage, Qt::AutoConnection);
  connect(this, &UserGuideDialog::s_accept, this, &UserGuideDialog::slot_accept, Qt::AutoConnection);

  setEnrollMovie(QStringLiteral(":/kovaImages/enroll-first.gif"));
  showFrame(QStringLiteral("frameGuide1"));
  ui->validatePswBtn->setCursor(Qt::PointingHandCursor);
  setWindowTitle(markerTitle());
}

UserGuideDialog::~UserGuideDialog() {
  bool running = false;
  {
    std::lock_guard<std::mutex> guard(g_guideLock);
    if (g_userGuideDialog == this) {
      g_userGuideDialog = nullptr;
      running = g_enrolment.running;
      g_enrolment.running = false;
      g_enrolment.cancelled = true;
    }
  }
  // No worker keeps waiting for the presses of a guide that is gone.
  if (running && FingerPrintService::instance()->serviceMode() == kModeEnroll) FingerPrintService::instance()->stop();
}

void UserGuideDialog::buildFingerButtons() {
  for (const char* name : kFingerFrames) {
    QFrame* frame = findChild<QFrame*>(QLatin1String(name));
    if (!frame) continue;
    const QString frameName = QLatin1String(name);
    // Into its frame first: settings made on a window that then becomes a child are resolved
    // again at the move.
    auto* button = new KovaPushButton();
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignTop);
    button->setText(tr("未启用"));
    button->setMouseTracking(true);
    button->setFont(QFont(QStringLiteral("微软雅黑"), 8));
    button->setFixedSize(66, 36);
    button->setObjectName(QStringLiteral("btn#") + frameName);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QLatin1String(kFingerOffStyle));

    auto* menu = new QMenu(button);
    menu->setStyleSheet(QStringLiteral("font-size:12px"));
    menu->setCursor(Qt::PointingHandCursor);
    QAction* enrol = menu->addAction(tr("登记指纹"));
    enrol->setObjectName(QStringLiteral("menuRe#") + frameName);
    connect(enrol, &QAction::triggered, this, &UserGuideDialog::fpMenuClicked);
    button->setMenu(menu);
  }
}

void UserGuideDialog::setEnrollMovie(const QString& gifFile) { playMovie(ui->enrollGif, movie, gifFile); }

void UserGuideDialog::on_validatePswBtn_clicked() {
  const QString user = ui->editUsername->text();
  const QString typed = ui->editPsw->text();
  std::string userAnsi = toAnsi(user);

  // An empty password is never tried against the account.
  if (typed.isEmpty()) {
    if (hasEmptyPassword(userAnsi) != 0)
      setTranslatedText(
          ui->validateTips, "UserGuideDialog",
          QT_TRANSLATE_NOOP("UserGuideDialog", "您还未使用密码来进入电脑，请先设置。此处使用与电脑相同的账号和密码。"));
    else
      setTranslatedText(ui->validateTips, "UserGuideDialog",
                        QT_TRANSLATE_NOOP("UserGuideDialog", "请输入当前电脑账号密码。"));
    return;
  }
  // The row written below is the current account's: the password of another account is not
  // recorded under it.
  const std::string sid = userSidString();
  if (sid.empty() || accountSidString(userAnsi) != sid) {
    setTranslatedText(ui->validateTips, "UserGuideDialog",
                      QT_TRANSLATE_NOOP("UserGuideDialog", "请输入当前电脑账号密码。"));
    return;
  }

  std::string password = passwordUtf8(typed);
  if (!checkWindowsPassword(user.toUtf8().toStdString(), password)) {
    wipe(&password);
    setTranslatedText(ui->validateTips, "UserGuideDialog", QT_TRANSLATE_NOOP("UserGuideDialog", "密码错误,请重新输入"));
    return;
  }

  DbHelper* db = DbHelper::instance();
  if (!db->userExists(sid)) {
    db->insertCheckedUser(sid, userAnsi, password);
  } else {
    // The account's password may have changed since the row was written: the fingerprint logon
    // hands the stored one to Windows.
    db->updatePassword(sid, password);
  }
  wipe(&password);
  clearTranslatedText(ui->validateTips);
  showFrame(QStringLiteral("frameGuide2"));
}

void UserGuideDialog::resetEnrollPage() {
  setTranslatedText(ui->enrollTip, "UserGuideDialog", QT_TRANSLATE_NOOP("UserGuideDialog", "正在准备指纹仪..."));
  const QString waiting = QLatin1String(kMarkWaiting);
  ui->labelFp1->setStyleSheet(waiting);
  ui->labelFp2->setStyleSheet(waiting);
  ui->labelFp3->setStyleSheet(waiting);
  setEnrollMovie(QStringLiteral(":/kovaImages/enroll-first.gif"));
}

void UserGuideDialog::fpMenuClicked() {
  QObject* action = sender();
  if (!action) return;
  const QStringList parts = action->objectName().split(QLatin1Char('_'));
  if (parts.size() < 3) return;
  hand = parts.at(1) == QLatin1String("L") ? 0 : 1;
  finger = parts.at(2).toInt();
  ui->fingerName->setText(FingerPrintService::fingerName(hand, finger));

  const std::string sid = userSidString();
  const UserRecord user = DbHelper::instance()->userBySid(sid);
  if (user.sid.empty()) {
    // Without its row the user has no slot: slot 0's page is another user's, and the enrolment
    // would first delete that user's template. Step 1 writes the row again.
    qDebug() << "user guide: the current user has no database row, back to the password";
    setTranslatedText(ui->validateTips, "UserGuideDialog",
                      QT_TRANSLATE_NOOP("UserGuideDialog", "账号信息未能保存，请重新验证电脑密码。"));
    showFrame(QStringLiteral("frameGuide1"));
    return;
  }

  resetEnrollPage();
  showFrame(QStringLiteral("frameGuide3"));
  const int page = FingerPrintService::templateIdOf(user.userIndex, hand, finger);
  {
    std::lock_guard<std::mutex> guard(g_guideLock);
    g_enrolment.serial += 1;
    g_enrolment.running = true;
    g_enrolment.cancelled = false;
    g_enrolment.page = page;
    g_enrolment.hand = hand;
    g_enrolment.finger = finger;
    g_enrolment.sid = sid;
    g_enrolment.worker = 0;
  }
  FingerPrintService* service = FingerPrintService::instance();
  service->setCurEnrollingId(page);
  service->startEnroll(&UserGuideDialog::onEnrollEvent);
}

void UserGuideDialog::endEnrollment() {
  std::lock_guard<std::mutex> guard(g_guideLock);
  if (g_enrolment.running) {
    g_enrolment.cancelled = true;
    if (g_enrolment.worker != 0) {
      g_retiredWorkers.push_back(g_enrolment.worker);
      if (g_retiredWorkers.size() > 16) g_retiredWorkers.erase(g_retiredWorkers.begin());
    }
  }
  g_enrolment.running = false;
}

// Whether the enrolment the worker reported for still runs; the caller holds g_guideLock.
static bool stillMineLocked(const Enrolment& mine) {
  return g_userGuideDialog && g_enrolment.running && g_enrolment.serial == mine.serial;
}

static bool stillMine(const Enrolment& mine) {
  std::lock_guard<std::mutex> guard(g_guideLock);
  return stillMineLocked(mine);
}

void UserGuideDialog::onEnrollEvent(int code, int value) {
  Enrolment mine;
  {
    std::lock_guard<std::mutex> guard(g_guideLock);
    if (!g_userGuideDialog || !g_enrolment.running) return;
    const uint64_t self = threadTag();
    for (uint64_t retired : g_retiredWorkers)
      if (retired == self) return;
    if (g_enrolment.worker == 0) g_enrolment.worker = self;
    mine = g_enrolment;
    emit g_userGuideDialog->s_enrollMsg(code, value);
  }
  // Holds the module's enrolment, which waits for this callback to return.
  platform::sleepMs(600);
  if (code != KOVA_EVENT_STORED) return;

  if (!stillMine(mine)) {
    // Cancelled meanwhile: nothing is stored, and the service takes the unsaved template off
    // the module again.
    qDebug() << "user guide: enrolment ended before its template was stored; not stored";
    return;
  }
  // The save (a module read, a pause, the database write) runs without the lock, which the
  // window takes to cancel or close. An enrolment ended meanwhile gets the finger's earlier
  // template back (none: no row): a closed or cancelled guide keeps no finger.
  qDebug() << "user guide: storing the template of page" << mine.page;
  DbHelper* db = DbHelper::instance();
  const Finger earlier = db->templateOf(mine.sid, mine.hand, mine.finger);
  const bool saved = EnrollBO::instance()->saveEnrolledTemplate(mine.page, mine.sid, mine.hand, mine.finger);
  bool ended = false;
  {
    std::lock_guard<std::mutex> guard(g_guideLock);
    ended = !stillMineLocked(mine);
    if (!ended) g_enrolment.running = false;
  }
  if (ended) {
    bool undone = true;
    if (saved)
      undone = earlier.fpTemp.empty()
                   ? db->deleteFingerprint(mine.sid, mine.hand, mine.finger)
                   : db->replaceFingerprint(mine.sid, earlier.fpTemp.data(), static_cast<int>(earlier.fpTemp.size()),
                                            mine.hand, mine.finger);
    qDebug() << "user guide: enrolment ended while its template was stored; not kept:" << undone;
    return;
  }
  qDebug() << "user guide: template saved:" << saved;
  FingerPrintService::instance()->stopEnroll();

  std::lock_guard<std::mutex> guard(g_guideLock);
  UserGuideDialog* dialog = g_userGuideDialog;
  if (!dialog) return;
  if (saved)
    emit dialog->s_accept();
  else
    QMetaObject::invokeMethod(
        dialog, [dialog] { dialog->showStoreFailure(); }, Qt::QueuedConnection);
}

void UserGuideDialog::slot_switchEnrollingImage(int nType, int nDumplicateId) {
  {
    // Events of an enrolment cancelled meanwhile change nothing.
    std::lock_guard<std::mutex> guard(g_guideLock);
    if (g_enrolment.cancelled) return;
  }
  // The walk of ./tools/run.sh follows the presses through this line.
  qDebug().noquote() << "user guide: enrolment event" << QString::number(nType, 16) << nDumplicateId;
  const QString waiting = QLatin1String(kMarkWaiting);
  const QString done = QLatin1String(kMarkDone);
  switch (nType) {
    case KOVA_EVENT_PRESS1:
      setTranslatedText(ui->enrollTip, "UserGuideDialog", QT_TRANSLATE_NOOP("UserGuideDialog", "第一次录入，请按手指"));
      ui->labelFp1->setStyleSheet(waiting);
      ui->labelFp2->setStyleSheet(waiting);
      ui->labelFp3->setStyleSheet(waiting);
      setEnrollMovie(QStringLiteral(":/kovaImages/enroll-first.gif"));
      break;
    case KOVA_EVENT_PRESS2:
      setTranslatedText(ui->enrollTip, "UserGuideDialog", QT_TRANSLATE_NOOP("UserGuideDialog", "第二次录入，请按手指"));
      ui->labelFp1->setStyleSheet(done);
      ui->labelFp2->setStyleSheet(waiting);
      ui->labelFp3->setStyleSheet(waiting);
      setEnrollMovie(QStringLiteral(":/kovaImages/enroll-second.gif"));
      break;
    case KOVA_EVENT_PRESS3:
      setTranslatedText(ui->enrollTip, "UserGuideDialog", QT_TRANSLATE_NOOP("UserGuideDialog", "第三次录入，请按手指"));
      ui->labelFp2->setStyleSheet(done);
      ui->labelFp3->setStyleSheet(waiting);
      setEnrollMovie(QStringLiteral(":/kovaImages/enroll-third.gif"));
      break;
    case KOVA_EVENT_CAPTURED:
      setTranslatedText(ui->enrollTip, "UserGuideDialog", QT_TRANSLATE_NOOP("UserGuideDialog", "请离开手指"));
      break;
    case KOVA_EVENT_STORED:
      setTranslatedText(ui->enrollTip, "UserGuideDialog", QT_TRANSLATE_NOOP("UserGuideDialog", "指纹注册成功！"));
      ui->labelFp3->setStyleSheet(done);
      setEnrollMovie(QStringLiteral(":/kovaImages/enroll-succ.gif"));
      break;
    case KOVA_EVENT_DUPLICATE:
      showDuplicate(nDumplicateId);
      break;
    default:
      break;
  }
}

void UserGuideDialog::showDuplicate(int page) {
  const FingerOwner owner = fingerOwnerOf(page);
  execInfoBox(tr("该指纹已登记在账号%1的%2，不能重复登记。").arg(owner.account, owner.fingerName), 10);
}

void UserGuideDialog::showStoreFailure() {
  // The guide stays on this step; "取消" leads back to the choice of a finger.
  setTranslatedText(ui->enrollTip, "UserGuideDialog",
                    QT_TRANSLATE_NOOP("UserGuideDialog", "指纹未能保存，请点击“取消”后重新登记。"));
  ui->labelFp3->setStyleSheet(QLatin1String(kMarkWaiting));
  setEnrollMovie(QStringLiteral(":/kovaImages/enroll-first.gif"));
}

void UserGuideDialog::slot_accept() {
  SettingsStore::instance()->setUserGuideDone(true);
  showFrame(QStringLiteral("frameRegSucc"));
}

void UserGuideDialog::on_registerBtn_5_clicked() {
  if (!platform::lockWorkStation()) qDebug() << "user guide: the workstation could not be locked";
}

void UserGuideDialog::on_explorerMoreBtn_clicked() {
  hide();
  delayShort();
  emit s_showMainDlg(pos(), QStringLiteral("frameFp"));
}

void UserGuideDialog::on_cancelEnrollBtn_clicked() {
  endEnrollment();
  FingerPrintService::instance()->stop();
  showFrame(QStringLiteral("frameGuide2"));
}

void UserGuideDialog::showEvent(QShowEvent* e) {
  AppHelper::startPreload();
  BaseDialog::showEvent(e);
}

void UserGuideDialog::closeEvent(QCloseEvent* e) {
  endEnrollment();
  hide();
  FingerPrintService::instance()->stop();
  delayMs(600);
  e->accept();
  endProgram(0);
}

void UserGuideDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    // The form's placeholders came back: the account, the chosen finger and the tips set from
    // code are shown again.
    retranslateText(ui->validateTips);
    retranslateText(ui->enrollTip);
    ui->editUsername->setText(fromAnsi(currentUserName()));
    if (finger != 0) ui->fingerName->setText(FingerPrintService::fingerName(hand, finger));
    for (QPushButton* button : findChildren<QPushButton*>()) {
      if (!button->objectName().startsWith(QLatin1String("btn#"))) continue;
      button->setText(tr("未启用"));
      if (button->menu())
        for (QAction* action : button->menu()->actions()) action->setText(tr("登记指纹"));
    }
    setWindowTitle(markerTitle());
    logRetranslated();
    return;
  }
  QWidget::changeEvent(event);
}
