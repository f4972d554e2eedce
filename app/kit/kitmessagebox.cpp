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

namespace {
KitMessageBox* g_box = nullptr;  // the box once instance() has made it
}  // namespace

// Made on first use (thread-safe), without parent, never freed.
KitMessageBox* KitMessageBox::instance() {
  static KitMessageBox* const box = g_box = new KitMessageBox();
  return box;
}

KitMessageBox* KitMessageBox::existing() { return g_box; }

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
  labIcoMain_ = new QLabel(parts_.frame);
  labIcoMain_->setObjectName(QStringLiteral("labIcoMain"));
  labIcoMain_->setFixedSize(30, 30);
  labIcoMain_->setStyleSheet(QStringLiteral("border-image: url(:/image/msg_info.png);"));
  horizontalLayout1->addWidget(labIcoMain_);
  horizontalLayout1->addItem(new QSpacerItem(5, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
  labInfo_ = new QLabel(parts_.frame);
  labInfo_->setObjectName(QStringLiteral("labInfo"));
  labInfo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  labInfo_->setMinimumHeight(33);
  labInfo_->setScaledContents(false);
  labInfo_->setWordWrap(true);
  horizontalLayout1->addWidget(labInfo_);
  verticalLayout4->addLayout(horizontalLayout1);

  auto* horizontalLayout2 = new QHBoxLayout();
  horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout2"));
  horizontalLayout2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  btnOk_ = new QPushButton(parts_.frame);
  btnOk_->setObjectName(QStringLiteral("btnOk"));
  btnOk_->setMinimumWidth(80);
  btnOk_->setFocusPolicy(Qt::StrongFocus);
  btnOk_->setStyleSheet(QString());
  btnOk_->setIcon(QIcon(QStringLiteral(":/image/btn_ok.png")));
  btnOk_->setText(tr("确定"));
  horizontalLayout2->addWidget(btnOk_);
  btnCancel_ = new QPushButton(parts_.frame);
  btnCancel_->setObjectName(QStringLiteral("btnCancel"));
  btnCancel_->setMinimumWidth(80);
  btnCancel_->setFocusPolicy(Qt::StrongFocus);
  btnCancel_->setStyleSheet(QString());
  btnCancel_->setIcon(QIcon(QStringLiteral(":/image/btn_close.png")));
  btnCancel_->setText(tr("取消"));
  horizontalLayout2->addWidget(btnCancel_);
  verticalLayout4->addLayout(horizontalLayout2);

  connect(btnOk_, &QPushButton::clicked, this, &KitMessageBox::on_btnOk_clicked);
  connect(parts_.btnMenu_Close, &QPushButton::clicked, this, &KitMessageBox::on_btnMenu_Close_clicked);
  connect(btnCancel_, &QPushButton::clicked, this, &KitMessageBox::on_btnMenu_Close_clicked);
}

void KitMessageBox::initForm() {
  timer_ = setUpKitBox(this, parts_, 300, 250);
  connect(timer_, &QTimer::timeout, this, &KitMessageBox::checkSec);
  setWindowTitle(parts_.labTitle->text());

  labIcoMain_->setFixedSize(30, 30);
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

QString KitMessageBox::titleOf(int type) {
  switch (type) {
    case Information:
      return tr("提示");
    case Question:
      return tr("询问");
    case Error:
      return tr("错误");
    default:
      return QString();
  }
}

void KitMessageBox::setMessage(const QString& msg, int type, int closeSeconds) {
  closeSec = closeSeconds;
  currentSec = 0;
  parts_.labTime->clear();
  checkSec();

  if (type == Information || type == Question || type == Error) messageType_ = type;
  switch (type) {
    case Information:
      labIcoMain_->setStyleSheet(QStringLiteral("border-image: url(:/image/msg_info.png);"));
      btnCancel_->setVisible(false);
      parts_.labTitle->setText(titleOf(type));
      break;
    case Question:
      labIcoMain_->setStyleSheet(QStringLiteral("border-image: url(:/image/msg_question.png);"));
      btnCancel_->setVisible(true);
      parts_.labTitle->setText(titleOf(type));
      break;
    case Error:
      labIcoMain_->setStyleSheet(QStringLiteral("border-image: url(:/image/msg_error.png);"));
      btnCancel_->setVisible(false);
      parts_.labTitle->setText(titleOf(type));
      break;
    default:
      break;
  }
  labInfo_->setText(msg);
  setWindowTitle(parts_.labTitle->text());
}

void KitMessageBox::retranslate() {
  btnOk_->setText(tr("确定"));
  btnCancel_->setText(tr("取消"));
  const QString title = titleOf(messageType_);
  if (!title.isEmpty()) parts_.labTitle->setText(title);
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
