#include "app/kit/kitmessagebox.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

#include "app/kit/iconhelper.h"
#include "app/kit/kitboxdrag.h"
#include "app/kit/kitboxtitle.h"
#include "app/kit/kitdefaults.h"

static KitBoxDrag g_messageBoxDrag;

KitMessageBox* KitMessageBox::instance() {
  static std::atomic<KitMessageBox*> self{nullptr};
  static QMutex mutex;
  KitMessageBox* p = self.load(std::memory_order_acquire);
  if (!p) {
    QMutexLocker lock(&mutex);
    p = self.load(std::memory_order_relaxed);
    if (!p) {
      p = new KitMessageBox();
      self.store(p, std::memory_order_release);
    }
  }
  return p;
}

KitMessageBox::KitMessageBox(QWidget* parent) : QDialog(parent) {
  initKitResources();
  initControl();
  initForm();
}

void KitMessageBox::initControl() {
  setObjectName(QStringLiteral("KitMessageBox"));
  resize(400, 300);
  auto* verticalLayout1 = new QVBoxLayout(this);
  verticalLayout1->setObjectName(QStringLiteral("verticalLayout1"));
  verticalLayout1->setSpacing(0);
  verticalLayout1->setContentsMargins(1, 1, 1, 1);

  KitBoxTitle title = buildKitBoxTitle(this, QStringLiteral("horizontalLayout3"), QStringLiteral("horizontalLayout4"));
  widgetTitle = title.widgetTitle;
  labIco = title.labIco;
  labTitle = title.labTitle;
  labTime = title.labTime;
  widgetMenu = title.widgetMenu;
  btnMenu_Close = title.btnMenu_Close;
  verticalLayout1->addWidget(widgetTitle);

  widgetMain = new QWidget(this);
  widgetMain->setObjectName(QStringLiteral("widgetMain"));
  widgetMain->setStyleSheet(QString());
  auto* verticalLayout2 = new QVBoxLayout(widgetMain);
  verticalLayout2->setObjectName(QStringLiteral("verticalLayout2"));
  verticalLayout2->setSpacing(5);
  verticalLayout2->setContentsMargins(5, 5, 5, 5);

  frame = new QFrame(widgetMain);
  frame->setObjectName(QStringLiteral("frame"));
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Sunken);
  auto* verticalLayout4 = new QVBoxLayout(frame);
  verticalLayout4->setObjectName(QStringLiteral("verticalLayout4"));
  QMargins m = verticalLayout4->contentsMargins();
  m.setTop(9);
  verticalLayout4->setContentsMargins(m);

  auto* horizontalLayout1 = new QHBoxLayout();
  horizontalLayout1->setObjectName(QStringLiteral("horizontalLayout1"));
  labIcoMain = new QLabel(frame);
  labIcoMain->setObjectName(QStringLiteral("labIcoMain"));
  labIcoMain->setFixedSize(30, 30);
  labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/image/msg_info.png);"));
  horizontalLayout1->addWidget(labIcoMain);
  horizontalLayout1->addItem(new QSpacerItem(5, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
  labInfo = new QLabel(frame);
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
  btnOk = new QPushButton(frame);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setMinimumWidth(80);
  btnOk->setFocusPolicy(Qt::StrongFocus);
  btnOk->setStyleSheet(QString());
  btnOk->setIcon(QIcon(QStringLiteral(":/image/btn_ok.png")));
  btnOk->setText(tr("确定"));
  horizontalLayout2->addWidget(btnOk);
  btnCancel = new QPushButton(frame);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setMinimumWidth(80);
  btnCancel->setFocusPolicy(Qt::StrongFocus);
  btnCancel->setStyleSheet(QString());
  btnCancel->setIcon(QIcon(QStringLiteral(":/image/btn_close.png")));
  btnCancel->setText(tr("取消"));
  horizontalLayout2->addWidget(btnCancel);
  verticalLayout4->addLayout(horizontalLayout2);

  verticalLayout2->addWidget(frame);
  verticalLayout1->addWidget(widgetMain);

  connect(btnOk, &QPushButton::clicked, this, &KitMessageBox::on_btnOk_clicked);
  connect(btnMenu_Close, &QPushButton::clicked, this, &KitMessageBox::on_btnMenu_Close_clicked);
  connect(btnCancel, &QPushButton::clicked, this, &KitMessageBox::on_btnMenu_Close_clicked);
}

void KitMessageBox::initForm() {
  IconHelper::instance()->setGlyph(labIco, KitDefaults::titleIconGlyph, KitDefaults::iconFontSize + 2);
  IconHelper::instance()->setGlyph(btnMenu_Close, KitDefaults::closeGlyph, KitDefaults::iconFontSize);
  setProperty("form", true);
  widgetTitle->setProperty("form", "title");
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowStaysOnTopHint);
  setFixedSize(300, 250);
  setWindowTitle(labTitle->text());

  labIcoMain->setFixedSize(30, 30);
  const QList<QPushButton*> buttons = frame->findChildren<QPushButton*>();
  for (QPushButton* btn : buttons) {
    btn->setMinimumWidth(80);
    btn->setIconSize(QSize(18, 18));
  }

  closeSec = 0;
  currentSec = 0;
  timer = new QTimer(this);
  timer->setInterval(1000);
  connect(timer, &QTimer::timeout, this, &KitMessageBox::checkSec);
  timer->start();

  installEventFilter(this);
}

void KitMessageBox::checkSec() {
  if (closeSec == 0) return;
  if (currentSec < closeSec) {
    ++currentSec;
  } else {
    close();
  }
  labTime->setText(tr("关闭倒计时 %1 s").arg(closeSec - currentSec + 1));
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
  IconHelper::instance()->setGlyph(labIco, str, static_cast<int>(size));
}

void KitMessageBox::setMessage(const QString& msg, int type, int closeSeconds) {
  closeSec = closeSeconds;
  currentSec = 0;
  labTime->clear();
  checkSec();

  if (type == Information || type == Question || type == Error) messageType = type;
  switch (type) {
    case Information:
      labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/image/msg_info.png);"));
      btnCancel->setVisible(false);
      labTitle->setText(tr("提示"));
      break;
    case Question:
      labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/image/msg_question.png);"));
      btnCancel->setVisible(true);
      labTitle->setText(tr("询问"));
      break;
    case Error:
      labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/image/msg_error.png);"));
      btnCancel->setVisible(false);
      labTitle->setText(tr("错误"));
      break;
    default:
      break;
  }
  labInfo->setText(msg);
  setWindowTitle(labTitle->text());
}

void KitMessageBox::retranslate() {
  btnOk->setText(tr("确定"));
  btnCancel->setText(tr("取消"));
  switch (messageType) {
    case Information: labTitle->setText(tr("提示")); break;
    case Question: labTitle->setText(tr("询问")); break;
    case Error: labTitle->setText(tr("错误")); break;
    default: break;
  }
  if (closeSec != 0 && !labTime->text().isEmpty())
    labTime->setText(tr("关闭倒计时 %1 s").arg(closeSec - currentSec + 1));
}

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
