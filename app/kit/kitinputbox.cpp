#include "app/kit/kitinputbox.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "app/kit/iconhelper.h"
#include "app/kit/kitboxdrag.h"
#include "app/kit/kitboxframe.h"
#include "app/kit/kitdefaults.h"

static KitBoxDrag g_inputBoxDrag;

namespace {
KitInputBox* g_box = nullptr;  // the box once instance() has made it
}  // namespace

// Made on first use (thread-safe), without parent, never freed.
KitInputBox* KitInputBox::instance() {
  static KitInputBox* const box = g_box = new KitInputBox();
  return box;
}

KitInputBox* KitInputBox::existing() { return g_box; }

KitInputBox::KitInputBox(QWidget* parent) : QDialog(parent) {
  initKitResources();
  initControl();
  initForm();
}

void KitInputBox::initControl() {
  setObjectName(QStringLiteral("KitInputBox"));
  resize(280, 150);
  parts_ = buildKitBoxFrame(this, QStringLiteral("horizontalLayout1"), QStringLiteral("horizontalLayout2"));
  auto* verticalLayout3 = new QVBoxLayout(parts_.frame);
  verticalLayout3->setObjectName(QStringLiteral("verticalLayout3"));

  labInfo_ = new QLabel(parts_.frame);
  labInfo_->setObjectName(QStringLiteral("labInfo"));
  labInfo_->setWordWrap(true);
  verticalLayout3->addWidget(labInfo_);
  txtValue_ = new QLineEdit(parts_.frame);
  txtValue_->setObjectName(QStringLiteral("txtValue"));
  verticalLayout3->addWidget(txtValue_);
  cboxValue_ = new QComboBox(parts_.frame);
  cboxValue_->setObjectName(QStringLiteral("cboxValue"));
  verticalLayout3->addWidget(cboxValue_);

  auto* horizontalLayout3 = new QHBoxLayout();
  horizontalLayout3->setObjectName(QStringLiteral("horizontalLayout3"));
  horizontalLayout3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  btnOk_ = new QPushButton(parts_.frame);
  btnOk_->setObjectName(QStringLiteral("btnOk"));
  btnOk_->setMinimumWidth(80);
  btnOk_->setIcon(QIcon(QStringLiteral(":/image/btn_ok.png")));
  btnOk_->setText(tr("确定"));
  horizontalLayout3->addWidget(btnOk_);
  btnCancel_ = new QPushButton(parts_.frame);
  btnCancel_->setObjectName(QStringLiteral("btnCancel"));
  btnCancel_->setMinimumWidth(80);
  btnCancel_->setIcon(QIcon(QStringLiteral(":/image/btn_close.png")));
  btnCancel_->setText(tr("取消"));
  horizontalLayout3->addWidget(btnCancel_);
  verticalLayout3->addLayout(horizontalLayout3);

  connect(btnOk_, &QPushButton::clicked, this, &KitInputBox::on_btnOk_clicked);
  connect(parts_.btnMenu_Close, &QPushButton::clicked, this, &KitInputBox::on_btnMenu_Close_clicked);
  connect(btnCancel_, &QPushButton::clicked, this, &KitInputBox::on_btnMenu_Close_clicked);
}

void KitInputBox::initForm() {
  timer_ = setUpKitBox(this, parts_, 280, 150);
  connect(timer_, &QTimer::timeout, this, &KitInputBox::checkSec);
  parts_.labTitle->setText(tr("输入框"));
  setWindowTitle(parts_.labTitle->text());

  closeSec = 0;
  currentSec = 0;
}

void KitInputBox::checkSec() {
  if (closeSec == 0) return;
  if (countdownOver(closeSec, currentSec)) close();
  showCountdown();
}

void KitInputBox::on_btnOk_clicked() {
  // The widget the type left in place (not hidden) holds the value.
  if (!txtValue_->isHidden())
    val_ = txtValue_->text();
  else if (!cboxValue_->isHidden())
    val_ = cboxValue_->currentText();
  done(Confirmed);
  close();
}

void KitInputBox::on_btnMenu_Close_clicked() {
  done(Cancelled);
  close();
}

void KitInputBox::setIconMain(QChar str, uint size) {
  IconHelper::instance()->setGlyph(parts_.labIco, str, static_cast<int>(size));
}

void KitInputBox::setParameter(const QString& title, int type, int closeSeconds, const QString& defaultValue,
                               bool pwd) {
  closeSec = closeSeconds;
  currentSec = 0;
  parts_.labTime->clear();
  labInfo_->setText(title);
  checkSec();
  if (type == 0) {
    cboxValue_->setVisible(false);
    txtValue_->setPlaceholderText(defaultValue);
    if (pwd) txtValue_->setEchoMode(QLineEdit::Password);
  } else if (type == 1) {
    txtValue_->setVisible(false);
    cboxValue_->addItems(defaultValue.split(QLatin1Char('|')));
  }
}

void KitInputBox::retranslate() {
  btnOk_->setText(tr("确定"));
  btnCancel_->setText(tr("取消"));
  parts_.labTitle->setText(tr("输入框"));
  setWindowTitle(parts_.labTitle->text());
  if (closeSec != 0 && !parts_.labTime->text().isEmpty()) showCountdown();
}

void KitInputBox::showCountdown() { parts_.labTime->setText(tr("关闭倒计时 %1 s").arg(closeSec - currentSec + 1)); }

bool KitInputBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && event->type() == QEvent::LanguageChange) retranslate();
  if (watched == this && g_inputBoxDrag.filter(this, event)) return true;
  return QDialog::eventFilter(watched, event);
}

void KitInputBox::closeEvent(QCloseEvent* event) {
  closeSec = 0;
  currentSec = 0;
  QDialog::closeEvent(event);
}
