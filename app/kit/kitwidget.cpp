#include "app/kit/kitwidget.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/kit/iconhelper.h"
#include "app/kit/kitdefaults.h"
#include "app/kit/kitinputbox.h"
#include "app/kit/kitmessagebox.h"
#include "app/kit/kitstyle.h"

bool KitWidget::dragPressed = false;
QPoint KitWidget::dragOffset;

KitWidget::KitWidget(QWidget* parent) : QDialog(parent) {
  initKitResources();
  initControl();
  initForm();
}

KitWidget::~KitWidget() { delete widgetMain; }

void KitWidget::initControl() {
  setObjectName(QStringLiteral("KitWidget"));
  resize(900, 750);
  auto* verticalLayout1 = new QVBoxLayout(this);
  verticalLayout1->setObjectName(QStringLiteral("verticalLayout1"));
  verticalLayout1->setSpacing(0);
  verticalLayout1->setContentsMargins(1, 1, 1, 1);

  widgetMain = new QWidget(this);
  widgetMain->setObjectName(QStringLiteral("widgetMain"));
  widgetMain->setStyleSheet(QString());
  auto* verticalLayout2 = new QVBoxLayout(widgetMain);
  verticalLayout2->setObjectName(QStringLiteral("verticalLayout2"));
  verticalLayout2->setSpacing(0);
  verticalLayout2->setContentsMargins(0, 0, 0, 0);

  widgetTitle = new QWidget(widgetMain);
  widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
  widgetTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  widgetTitle->setMinimumHeight(30);
  auto* horizontalLayout4 = new QHBoxLayout(widgetTitle);
  horizontalLayout4->setObjectName(QStringLiteral("horizontalLayout4"));
  horizontalLayout4->setSpacing(0);
  horizontalLayout4->setContentsMargins(0, 0, 0, 0);

  labIco = new QLabel(widgetTitle);
  labIco->setObjectName(QStringLiteral("labIco"));
  labIco->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  labIco->setMinimumWidth(30);
  labIco->setAlignment(Qt::AlignCenter);
  horizontalLayout4->addWidget(labIco);

  labTitle = new QLabel(widgetTitle);
  labTitle->setObjectName(QStringLiteral("labTitle"));
  labTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  labTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalLayout4->addWidget(labTitle);

  widgetMenu_ = new QWidget(widgetTitle);
  widgetMenu_->setObjectName(QStringLiteral("widgetMenu"));
  widgetMenu_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  auto* horizontalLayout = new QHBoxLayout(widgetMenu_);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);

  btnMenu = new QToolButton(widgetMenu_);
  btnMenu->setObjectName(QStringLiteral("btnMenu"));
  btnMenu->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  btnMenu->setMinimumWidth(30);
  btnMenu->setMaximumWidth(30);
  btnMenu->setFocusPolicy(Qt::NoFocus);
  btnMenu->setPopupMode(QToolButton::InstantPopup);
  horizontalLayout->addWidget(btnMenu);

  auto makeButton = [this, horizontalLayout](const char* name) {
    auto* btn = new QPushButton(widgetMenu_);
    btn->setObjectName(QLatin1String(name));
    btn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    btn->setMinimumWidth(30);
    btn->setMaximumWidth(30);
    btn->setCursor(Qt::ArrowCursor);
    btn->setFocusPolicy(Qt::NoFocus);
    horizontalLayout->addWidget(btn);
    return btn;
  };
  btnMenu_Min = makeButton("btnMenu_Min");
  btnMenu_Max = makeButton("btnMenu_Max");
  btnMenu_Close = makeButton("btnMenu_Close");
  horizontalLayout4->addWidget(widgetMenu_);
  verticalLayout2->addWidget(widgetTitle);

  widget = new QWidget(widgetMain);
  widget->setObjectName(QStringLiteral("widget"));
  auto* verticalLayout3 = new QVBoxLayout(widget);
  verticalLayout3->setObjectName(QStringLiteral("verticalLayout3"));
  verticalLayout3->setSpacing(0);
  verticalLayout3->setContentsMargins(0, 0, 0, 0);
  verticalLayout2->addWidget(widget);
  verticalLayout1->addWidget(widgetMain);

  linkTitleButtons();
}

void KitWidget::linkTitleButtons() {
  // A form's setup connects on_<button>_clicked() by name as well; keep one connection each so
  // that a click runs its slot once (the maximise toggle run twice would undo itself).
  const struct {
    QPushButton* button;
    const char* slot;
  } links[] = {{btnMenu_Min, SLOT(on_btnMenu_Min_clicked())},
               {btnMenu_Max, SLOT(on_btnMenu_Max_clicked())},
               {btnMenu_Close, SLOT(on_btnMenu_Close_clicked())}};
  for (const auto& link : links) {
    disconnect(link.button, SIGNAL(clicked()), this, link.slot);
    disconnect(link.button, SIGNAL(clicked(bool)), this, link.slot);
    connect(link.button, SIGNAL(clicked()), this, link.slot);
  }
}

void KitWidget::initForm() {
  setIcon(Widget_Icon, KitDefaults::titleIconGlyph, 11);
  setIcon(Widget_Menu, KitDefaults::menuGlyph, 9);
  setIcon(Widget_Min, KitDefaults::minGlyph, 9);
  setIcon(Widget_Normal, KitDefaults::normalGlyph, 9);
  setIcon(Widget_Close, KitDefaults::closeGlyph, 9);

  maximised = false;
  normalGeometry = geometry();

  setProperty("form", true);
  widgetTitle->setProperty("form", "title");
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);

  titleText_ = QString();
  titleAlignment_ = Qt::AlignLeft | Qt::AlignVCenter;
  minHide = false;
  mainWidget = nullptr;

  setVisible(Widget_Menu, false);

  installEventFilter(this);
  widgetTitle->installEventFilter(this);

  static const char* const styles[] = {"银色", "蓝色",   "浅蓝色", "深蓝色", "灰色",     "浅灰色",  "深灰色",
                                       "黑色", "浅黑色", "深黑色", "PS黑色", "黑色扁平", "白色扁平"};
  for (const char* name : styles) {
    auto* action = new QAction(QString::fromUtf8(name), this);
    btnMenu->addAction(action);
    connect(action, &QAction::triggered, this, qOverload<>(&KitWidget::changeStyle));
  }
}

void KitWidget::changeStyle() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  static const char* const styles[] = {"银色", "蓝色",   "浅蓝色", "深蓝色", "灰色",     "浅灰色",  "深灰色",
                                       "黑色", "浅黑色", "深黑色", "PS黑色", "黑色扁平", "白色扁平"};
  const QString text = action->text();
  for (int i = 0; i < static_cast<int>(sizeof styles / sizeof styles[0]); ++i) {
    if (text == QString::fromUtf8(styles[i])) {
      const QString qss = styleByNumber(static_cast<Style>(i));
      emit changeStyle(qss);
      return;
    }
  }
}

void KitWidget::on_btnMenu_Min_clicked() {
  if (minHide)
    hide();
  else
    showMinimized();
}

void KitWidget::on_btnMenu_Max_clicked() {
  if (maximised) {
    setGeometry(normalGeometry);
    setIcon(Widget_Normal, KitDefaults::normalGlyph, 9);
  } else {
    normalGeometry = geometry();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) setGeometry(screen->availableGeometry());
    setIcon(Widget_Max, KitDefaults::maxGlyph, 9);
  }
  maximised = !maximised;
}

void KitWidget::on_btnMenu_Close_clicked() {
  emit closing();
  close();
}

void KitWidget::setIcon(KitWidget::Widget w, QChar str, uint size) {
  IconHelper* icons = IconHelper::instance();
  const int pt = static_cast<int>(size);
  switch (w) {
    case Widget_Icon:
      setIconMain(str, size);
      break;
    case Widget_Menu:
      KitDefaults::menuGlyph = str;
      icons->setGlyph(btnMenu, str, pt);
      break;
    case Widget_Min:
      KitDefaults::minGlyph = str;
      icons->setGlyph(btnMenu_Min, str, pt);
      break;
    case Widget_Max:
      KitDefaults::maxGlyph = str;
      icons->setGlyph(btnMenu_Max, str, pt);
      break;
    case Widget_Normal:
      KitDefaults::normalGlyph = str;
      icons->setGlyph(btnMenu_Max, str, pt);
      break;
    case Widget_Close:
      KitDefaults::closeGlyph = str;
      icons->setGlyph(btnMenu_Close, str, pt);
      break;
  }
}

void KitWidget::setIconMain(QChar str, uint size) {
  KitDefaults::titleIconGlyph = str;
  IconHelper::instance()->setGlyph(labIco, str, static_cast<int>(size));
  // Boxes not made yet take the icon when they are.
  KitDefaults::boxTitleIconSize = static_cast<int>(size);
  if (KitMessageBox* box = KitMessageBox::existing()) box->setIconMain(str, size);
  if (KitInputBox* box = KitInputBox::existing()) box->setIconMain(str, size);
}

void KitWidget::setPixmap(KitWidget::Widget w, const QString& file, const QSize& size) {
  const QPixmap pix = QPixmap(file).scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
  switch (w) {
    case Widget_Icon:
      labIco->setPixmap(pix);
      break;
    case Widget_Menu:
      btnMenu->setIcon(QIcon(file));
      break;
    case Widget_Min:
      btnMenu_Min->setIcon(QIcon(file));
      break;
    case Widget_Max:
      btnMenu_Max->setIcon(QIcon(file));
      break;
    case Widget_Close:
      btnMenu_Close->setIcon(QIcon(file));
      break;
    default:
      break;
  }
}

void KitWidget::setVisible(KitWidget::Widget w, bool visible) {
  switch (w) {
    case Widget_Icon:
      labIco->setVisible(visible);
      break;
    case Widget_Menu:
      btnMenu->setVisible(visible);
      break;
    case Widget_Min:
      btnMenu_Min->setVisible(visible);
      break;
    case Widget_Max:
      btnMenu_Max->setVisible(visible);
      break;
    case Widget_Close:
      btnMenu_Close->setVisible(visible);
      break;
    default:
      break;
  }
}

void KitWidget::setOnlyCloseBtn() {
  btnMenu->setVisible(false);
  btnMenu_Min->setVisible(false);
  btnMenu_Max->setVisible(false);
}

void KitWidget::setTitleHeight(int height) { widgetTitle->setFixedHeight(height); }

void KitWidget::hideTitleBar() {
  widget->setVisible(false);
  widgetTitle->setVisible(false);
  widgetMain->setVisible(false);
}

bool KitWidget::titleBarHidden() const { return widgetMain->isHidden(); }

void KitWidget::setBtnWidth(int width) {
  labIco->setFixedWidth(width);
  btnMenu->setFixedWidth(width);
  btnMenu_Min->setFixedWidth(width);
  btnMenu_Max->setFixedWidth(width);
  btnMenu_Close->setFixedWidth(width);
}

void KitWidget::setTitle(const QString& title) {
  if (title == titleText_) return;
  titleText_ = title;
  labTitle->setText(title);
  setWindowTitle(labTitle->text());
}

void KitWidget::setAlignment(Qt::Alignment alignment) {
  if (alignment == titleAlignment_) return;
  titleAlignment_ = alignment;
  labTitle->setAlignment(alignment);
}

void KitWidget::setMinHide(bool hide) { minHide = hide; }

void KitWidget::setMainWidget(QWidget* main) {
  if (mainWidget || !main) return;
  widget->layout()->addWidget(main);
  resize(main->width(), main->height() + widgetTitle->height());
  mainWidget = main;
}

bool KitWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && (event->type() == QEvent::Polish || event->type() == QEvent::Show)) linkTitleButtons();
  if (watched == this || watched == widgetTitle) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
          dragPressed = true;
          dragOffset = e->globalPos() - pos();
          return true;
        }
        return false;
      }
      case QEvent::MouseButtonRelease:
        dragPressed = false;
        return true;
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!maximised && dragPressed && e->buttons() != Qt::NoButton) {
          move(e->globalPos() - dragOffset);
          return true;
        }
        return false;
      }
      case QEvent::MouseButtonDblClick:
        if (btnMenu_Max->isVisible()) {
          on_btnMenu_Max_clicked();
          return true;
        }
        return false;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}
