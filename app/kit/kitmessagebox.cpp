#include "app/kit/kitmessagebox.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "app/kit/iconhelper.h"
#include "app/kit/kitboxdrag.h"
#include "app/kit/kitboxframe.h"
#include "app/kit/kitdefaults.h"

static KitBoxDrag g_messageBoxDrag;

KitMessageBox* KitMessageBox::instance() { return kitBoxInstance<KitMessageBox>(); }

KitMessageBox::KitMessageBox(QWidget* parent) : QDialog(parent) {
  initKitResources();
  initControl();
  initForm();
}

void KitMessageBox::initControl() {
  setObjectName(QStringLiteral("KitMessageBox"));
  resize(400, 300);
  parts_ = buildKitBoxFrame(this, QStringLiteral("horizontalLayout3"), QStringLiteral("horizontalLayout4"));
  auto* verticalLayout4 = new QVBoxLayout(parts_.frame);
  verticalLayout4->setObjectName(QStringLiteral("verticalLayout4"));
  QMargins m = verticalLayout4->contentsMargins();
  m.setTop(9);
  verticalLayout4->setContentsMargins(m);

  auto* horizontalLayout1 = new QHBoxLayout();
  horizontalLayout1->setObjectName(QStringLiteral("horizontalLayout1"));
  labIcoMain = new QLabel(parts_.frame);
  labIcoMain->setObjectName(QStringLiteral("labIcoMain"));
  labIcoMain->setFixedSize(30, 30);
  labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/image/msg_info.png);"));
  horizontalLayout1->addWidget(labIcoMain);
  horizontalLayout1->addItem(new QSpacerItem(5, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
  labInfo = new QLabel(parts_.frame);
  labInfo->setObjectName(QStringLiteral("labInfo"));
  labInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  labInfo->setMinimumHeight(33);
  labInfo->setScaledContents(false);
  labInfo->setWordWrap(true);
  horizontalLayout1->addWidget(labInfo);
  verticalLayout4->addLayout(horizontalLayout1);

  auto* horizontalLayout2 = new QHBoxLayout();
  horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout2"));
  horizontalLayout2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  btnOk = new QPushButton(parts_.frame);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setMinimumWidth(80);
  btnOk->setFocusPolicy(Qt::StrongFocus);
  btnOk->setStyleSheet(QString());
  btnOk->setIcon(QIcon(QStringLiteral(":/image/btn_ok.png")));
  btnOk->setText(tr("确定"));
  horizontalLayout2->addWidget(btnOk);
  btnCancel = new QPushButton(parts_.frame);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setMinimumWidth(80);
  btnCancel->setFocusPolicy(Qt::StrongFocus);
  btnCancel->setStyleSheet(QString());
  btnCancel->setIcon(QIcon(QStringLiteral(":/image/btn_close.png")));
  btnCancel->setText(tr("取消"));
  horizontalLayout2->addWidget(btnCancel);
  verticalLayout4->addLayout(horizontalLayout2);

  connect(btnOk, &QPushButton::clicked, this, &KitMessageBox::on_btnOk_clicked);
  connect(parts_.btnMenu_Close, &QPushButton::clicked, this, &KitMessageBox::on_btnMenu_Close_clicked);
  connect(btnCancel, &QPushButton::clicked, this, &KitMessageBox::on_btnMenu_Close_clicked);
}

void KitMessageBox::initForm() {
  timer = setUpKitBox(this, parts_, 300, 250);
  connect(timer, &QTimer::timeout, this, &KitMessageBox::checkSec);
  setWindowTitle(parts_.labTitle->text());

  labIcoMain->setFixedSize(30, 30);
  closeSec = 0;
  currentSec = 0;
}

void KitMessageBox::checkSec() {
  if (closeSec == 0) return;
  if (countdownOver(closeSec, currentSec)) close();
  showCountdown();
}

void KitMessageBox::on_btnOk_clicked() {
  done(Yes);
  close();
}

void KitMessageBox::on_btnMenu_Close_clicked() {
  done(No);
  close();
}

void KitMessageBox::setIconMain(QChar str, uint size) {
  IconHelper::instance()->setGlyph(parts_.labIco, str, static_cast<int>(size));
}

void KitMessageBox::setMessage(const QString& msg, int type, int closeSeconds) {
  closeSec = closeSeconds;
  currentSec = 0;
  parts_.labTime->clear();
  checkSec();

  if (type == Information || type == Question || type == Error) messageType = type;
  switch (type) {
    case Information:
      labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/image/msg_info.png);"));
      btnCancel->setVisible(false);
      parts_.labTitle->setText(tr("提示"));
      break;
    case Question:
      labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/image/msg_question.png);"));
      btnCancel->setVisible(true);
      parts_.labTitle->setText(tr("询问"));
      break;
    case Error:
      labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/image/msg_error.png);"));
      btnCancel->setVisible(false);
      parts_.labTitle->setText(tr("错误"));
      break;
    default:
      break;
  }
  labInfo->setText(msg);
  setWindowTitle(parts_.labTitle->text());
}

void KitMessageBox::retranslate() {
  btnOk->setText(tr("确定"));
  btnCancel->setText(tr("取消"));
  switch (messageType) {
    case Information: parts_.labTitle->setText(tr("提示")); break;
    case Question: parts_.labTitle->setText(tr("询问")); break;
    case Error: parts_.labTitle->setText(tr("错误")); break;
    default: break;
  }
  if (closeSec != 0 && !parts_.labTime->text().isEmpty()) showCountdown();
}

void KitMessageBox::showCountdown() { parts_.labTime->setText(tr("关闭倒计时 %1 s").arg(closeSec - currentSec + 1)); }

bool KitMessageBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && event->type() == QEvent::LanguageChange) retranslate();
  if (watched == this && g_messageBoxDrag.filter(this, event)) return true;
  return QDialog::eventFilter(watched, event);
}

void KitMessageBox::closeEvent(QCloseEvent* event) {
  closeSec = 0;
  currentSec = 0;
  QDialog::closeEvent(event);
}
