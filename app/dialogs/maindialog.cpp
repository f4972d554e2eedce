#include "app/dialogs/maindialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/dialogs/controlcenterdialog.h"
#include "app/kit/kittranslate.h"
#include "app/services/accounthelper.h"
#include "app/services/apphelper.h"
#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "app/shell/shellglobals.h"
#include "app/shell/systemtray.h"
#include "app/util/systemhelper.h"
#include "app/util/wipe.h"
#include "platform/clock.h"
#include "ui_maindialog.h"

MainDialog* g_mainDialog = nullptr;

namespace {

const char kReadyGif[] = ":/kovaImages/reg-ready.gif";
const char kIdentifyingGif[] = ":/kovaImages/reg-ing.gif";
const char kFailedGif[] = ":/kovaImages/reg-fail.gif";
const char kMatchedGif[] = ":/kovaImages/reg-succ.gif";

}  // namespace

// The login window's pictures and those it shares with the settings window live in the static
// dialogs library: registered before the form uses them.
static void registerLoginArt() {
  Q_INIT_RESOURCE(loginart);
  Q_INIT_RESOURCE(configdialog);
}

MainDialog::MainDialog(QWidget* parent) : BaseDialog(parent), ui(new Ui::MainDialog) {
  static const bool artRegistered = (registerLoginArt(), true);
  (void)artRegistered;
  ui->setupUi(this);
  iconLabel()->setFixedWidth(0);
  resize(332, 528);
  g_mainDialog = this;
  initUi();

  connect(this, &MainDialog::s_hideSelf, this, &MainDialog::hideSelf);
  connect(this, &MainDialog::s_switchMovie, this, &MainDialog::slot_switchMovie);
  setWindowTitle(markerTitle());
}

MainDialog::~MainDialog() {
  if (g_mainDialog == this) g_mainDialog = nullptr;
}

void MainDialog::initUi() {
  frames << ui->frameFp << ui->frameUser;
  fillUserName();
  playMovie(ui->fpGif, movie, QString::fromLatin1(kReadyGif));
  ui->fpLoginTips->setText(tr("请您使用登记过的指纹登录"));
  ui->LoginBtn->setCursor(Qt::PointingHandCursor);
  ui->switchBtn->setCursor(Qt::PointingHandCursor);
  ui->switchFpLoginBtn->setCursor(Qt::PointingHandCursor);
  ui->editPsw->setAttribute(Qt::WA_InputMethodEnabled, false);
  ui->editPsw->setFocus();
}

void MainDialog::fillUserName() {
  const QString name = fromAnsi(currentUserName());
  ui->editUsername->setText(name);
  ui->editUsername2->setText(name);
}

void MainDialog::showSelf(QPoint, QString frameName) {
  moveToScreenCenter();
  posX_.store(x());
  posY_.store(y());
  if (frameName.isEmpty()) {
    if (DbHelper::instance()->fingerprintCountOfUser(userSidString()) != 0) {
      showFrame(QStringLiteral("frameFp"));
    } else {
      // Without an enrolled finger there is nothing to switch to.
      ui->switchFpLoginBtn->hide();
      showFrame(QStringLiteral("frameUser"));
    }
  } else {
    showFrame(frameName);
  }
  show();
  FingerPrintService::instance()->startLoginIdentify(&MainDialog::onIdentifyResult);
  AppHelper::startPreload();
  fillUserName();
}

void MainDialog::hideSelf() { hide(); }

void MainDialog::postFpTip(const QString& text) {
  QMetaObject::invokeMethod(ui->fpLoginTips, "setText", Qt::QueuedConnection, Q_ARG(QString, text));
}

void MainDialog::onIdentifyResult(int status, int value) {
  MainDialog* self = g_mainDialog;
  if (!self) return;
  const QString ready = tr("请您使用登记过的指纹登录");
  if (status == kIdentifyMatched) {
    emit self->s_switchMovie(QString::fromLatin1(kIdentifyingGif));
    platform::sleepMs(300);
    self->postFpTip(tr("指纹识别中..."));
  } else if (status == kIdentifyFailed) {
    emit self->s_switchMovie(QString::fromLatin1(kFailedGif));
    platform::sleepMs(300);
    self->postFpTip(tr("找不到该手指，请重试或换一个已录入的手指..."));
    platform::sleepMs(1000);
    emit self->s_switchMovie(QString::fromLatin1(kReadyGif));
    self->postFpTip(ready);
  } else if ((status == kLeftHand || status == kRightHand) && value >= kThumb && value <= kLittleFinger) {
    emit self->s_switchMovie(QString::fromLatin1(kMatchedGif));
    platform::sleepMs(300);
    // Verified before the control centre is asked for: a second start or a tray click while it
    // comes up must not find the login still pending.
    g_isVerified = true;
    emit self->showControlCenter(QPoint(self->posX_.load(), self->posY_.load()));
    delayShort();
    emit self->s_hideSelf();
    emit self->s_switchMovie(QString::fromLatin1(kReadyGif));
    self->postFpTip(ready);
  }
}

bool MainDialog::ensureUserRow(const std::string& sid, const std::string& account, const std::string& pswUtf8) {
  DbHelper* db = DbHelper::instance();
  if (sid.empty()) return false;
  // A row that cannot be written is tried once more: without it the user has no slot of their
  // own, and the control centre would act on another user's template pages.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (db->userExists(sid)) return true;
    if (db->insertCheckedUser(sid, account, pswUtf8)) return db->userExists(sid);
  }
  return db->userExists(sid);
}

void MainDialog::on_LoginBtn_clicked() {
  const QString user = ui->editUsername->text();
  QString password = ui->editPsw->text();
  ui->editPsw->clear();
  if (password.isEmpty()) {
    // Never tried against the account: every failed try counts towards its lockout.
    qDebug() << "password login refused: empty password";
    setTranslatedText(ui->labelLoginTips, "MainDialog", QT_TRANSLATE_NOOP("MainDialog", "请输入电脑登录密码"));
    return;
  }
  const std::string account = toAnsi(user);
  std::string utf8 = passwordUtf8(password);
  wipe(&password);
  if (!checkWindowsPassword(user.toUtf8().toStdString(), utf8)) {
    wipe(&utf8);
    qDebug() << "password login refused: not the account's password";
    setTranslatedText(ui->labelLoginTips, "MainDialog", QT_TRANSLATE_NOOP("MainDialog", "密码错误,请重新输入"));
    return;
  }

  const std::string sid = userSidString();
  const bool existed = !sid.empty() && DbHelper::instance()->userExists(sid);
  bool haveRow = existed;
  if (existed) {
    // The Windows password may have changed since it was stored: the fingerprint logon hands
    // the stored one to Windows.
    DbHelper::instance()->updatePassword(sid, utf8);
  } else {
    haveRow = ensureUserRow(sid, account, utf8);
  }
  wipe(&utf8);
  if (!haveRow) {
    qDebug() << "the user's database row could not be written; login refused";
    setTranslatedText(ui->labelLoginTips, "MainDialog",
                      QT_TRANSLATE_NOOP("MainDialog", "无法保存您的账号信息，请稍后重试"));
    return;
  }

  FingerPrintService::instance()->stop();
  g_isVerified = true;
  emit showControlCenter(pos());
  delayShort();
  hide();
}

void MainDialog::on_switchFpLoginBtn_clicked() { showFrame(QStringLiteral("frameFp")); }

void MainDialog::on_switchBtn_clicked() { showFrame(QStringLiteral("frameUser")); }

void MainDialog::on_editPsw_textChanged(const QString&) { clearTranslatedText(ui->labelLoginTips); }

void MainDialog::slot_switchMovie(QString gifFile) { playMovie(ui->fpGif, movie, gifFile); }

void MainDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) ui->LoginBtn->click();
  // Every other key is dropped: Escape does not close the window.
}

void MainDialog::closeEvent(QCloseEvent* e) {
  if (!isVisible()) {
    e->ignore();
    return;
  }
  FingerPrintService* service = FingerPrintService::instance();
  if (g_isVerified) {
    ui->fpLoginTips->setText(tr("正在最小化，请稍等..."));
    delayMs(300);
    hide();
    delayMs(1000);
    service->stop();
    ui->fpLoginTips->setText(tr("请您使用登记过的指纹登录"));
    qDebug() << "开始恢复指纹线程";
    service->startStartAppIdentify(&ControlCenterDialog::onIdentifyResult);
    SystemTray::instance()->showControlCenterTray();
    return;
  }
  ui->fpLoginTips->setText(tr("正在关闭，请稍等..."));
  delayMs(300);
  hide();
  service->stop();
  delayMs(1000);
  qDebug() << "login window closed before any login: the program ends";
  endProgram(0);
}

void MainDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    if (ui) {
      ui->retranslateUi(this);
      logRetranslated();
      // The form puts its "{UserName}" back and empties the error line: both are filled again.
      fillUserName();
      retranslateText(ui->labelLoginTips);
      setWindowTitle(markerTitle());
    }
    return;
  }
  BaseDialog::changeEvent(event);
}
