#include "app/kit/kitinputbox.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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

static KitBoxDrag g_inputBoxDrag;

KitInputBox* KitInputBox::instance() {
  static std::atomic<KitInputBox*> self{nullptr};
  static QMutex mutex;
  KitInputBox* p = self.load(std::memory_order_acquire);
  if (!p) {
    QMutexLocker lock(&mutex);
    p = self.load(std::memory_order_relaxed);
    if (!p) {
      p = new KitInputBox();
      self.store(p, std::memory_order_release);
    }
  }
  return p;
}

KitInputBox::KitInputBox(QWidget* parent) : QDialog(parent) {
  initKitResources();
  initControl();
  initForm();
}

void KitInputBox::initControl() {
  setObjectName(QStringLiteral("KitInputBox"));
  resize(280, 150);
  auto* verticalLayout1 = new QVBoxLayout(this);
  verticalLayout1->setObjectName(QStringLiteral("verticalLayout1"));
  verticalLayout1->setSpacing(0);
  verticalLayout1->setContentsMargins(1, 1, 1, 1);

  KitBoxTitle title = buildKitBoxTitle(this, QStringLiteral("horizontalLayout1"), QStringLiteral("horizontalLayout2"));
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
  auto* verticalLayout3 = new QVBoxLayout(frame);
  verticalLayout3->setObjectName(QStringLiteral("verticalLayout3"));

  labInfo = new QLabel(frame);
  labInfo->setObjectName(QStringLiteral("labInfo"));
  labInfo->setWordWrap(true);
  verticalLayout3->addWidget(labInfo);
  txtValue = new QLineEdit(frame);
  txtValue->setObjectName(QStringLiteral("txtValue"));
  verticalLayout3->addWidget(txtValue);
  cboxValue = new QComboBox(frame);
  cboxValue->setObjectName(QStringLiteral("cboxValue"));
  verticalLayout3->addWidget(cboxValue);

  auto* horizontalLayout3 = new QHBoxLayout();
  horizontalLayout3->setObjectName(QStringLiteral("horizontalLayout3"));
  horizontalLayout3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  btnOk = new QPushButton(frame);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setMinimumWidth(80);
  btnOk->setIcon(QIcon(QStringLiteral(":/image/btn_ok.png")));
  btnOk->setText(tr("确定"));
  horizontalLayout3->addWidget(btnOk);
  btnCancel = new QPushButton(frame);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setMinimumWidth(80);
  btnCancel->setIcon(QIcon(QStringLiteral(":/image/btn_close.png")));
  btnCancel->setText(tr("取消"));
  horizontalLayout3->addWidget(btnCancel);
  verticalLayout3->addLayout(horizontalLayout3);

  verticalLayout2->addWidget(frame);
  verticalLayout1->addWidget(widgetMain);

  connect(btnOk, &QPushButton::clicked, this, &KitInputBox::on_btnOk_clicked);
  connect(btnMenu_Close, &QPushButton::clicked, this, &KitInputBox::on_btnMenu_Close_clicked);
  connect(btnCancel, &QPushButton::clicked, this, &KitInputBox::on_btnMenu_Close_clicked);
}

void KitInputBox::initForm() {
  IconHelper::instance()->setGlyph(labIco, KitDefaults::titleIconGlyph, KitDefaults::iconFontSize + 2);
  IconHelper::instance()->setGlyph(btnMenu_Close, KitDefaults::closeGlyph, KitDefaults::iconFontSize);
  setProperty("form", true);
  widgetTitle->setProperty("form", "title");
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowStaysOnTopHint);
  setFixedSize(280, 150);
  labTitle->setText(tr("输入框"));
  setWindowTitle(labTitle->text());

  const QList<QPushButton*> buttons = frame->findChildren<QPushButton*>();
  for (QPushButton* btn : buttons) {
    btn->setMinimumWidth(80);
    btn->setIconSize(QSize(18, 18));
  }

  closeSec = 0;
  currentSec = 0;
  timer = new QTimer(this);
  timer->setInterval(1000);
  connect(timer, &QTimer::timeout, this, &KitInputBox::checkSec);
  timer->start();

  installEventFilter(this);
}

void KitInputBox::checkSec() {
  if (closeSec == 0) return;
  if (currentSec < closeSec) {
    ++currentSec;
  } else {
    close();
  }
  labTime->setText(tr("关闭倒计时 %1 s").arg(closeSec - currentSec + 1));
}

void KitInputBox::on_btnOk_clicked() {
  // The widget the type left in place (not hidden) holds the value.
  if (!txtValue->isHidden())
    val = txtValue->text();
  else if (!cboxValue->isHidden())
    val = cboxValue->currentText();
  done(Confirmed);
  close();
}

void KitInputBox::on_btnMenu_Close_clicked() {
  done(Cancelled);
  close();
}

void KitInputBox::setIconMain(QChar str, uint size) {
  IconHelper::instance()->setGlyph(labIco, str, static_cast<int>(size));
}

void KitInputBox::setParameter(const QString& title, int type, int closeSeconds, const QString& defaultValue,
                               bool pwd) {
  closeSec = closeSeconds;
  currentSec = 0;
  labTime->clear();
  labInfo->setText(title);
  checkSec();
  if (type == 0) {
    cboxValue->setVisible(false);
    txtValue->setPlaceholderText(defaultValue);
    if (pwd) txtValue->setEchoMode(QLineEdit::Password);
  } else if (type == 1) {
    txtValue->setVisible(false);
    cboxValue->addItems(defaultValue.split(QLatin1Char('|')));
  }
}

void KitInputBox::retranslate() {
  btnOk->setText(tr("确定"));
  btnCancel->setText(tr("取消"));
  labTitle->setText(tr("输入框"));
  setWindowTitle(labTitle->text());
  if (closeSec != 0 && !labTime->text().isEmpty())
    labTime->setText(tr("关闭倒计时 %1 s").arg(closeSec - currentSec + 1));
}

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
