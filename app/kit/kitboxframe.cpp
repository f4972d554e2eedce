#include "app/kit/kitboxframe.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include "app/kit/iconhelper.h"
#include "app/kit/kitdefaults.h"

namespace {

// A row without spacing or margins.
QHBoxLayout* flatRow(QWidget* owner, const QString& name) {
  auto* row = new QHBoxLayout(owner);
  row->setObjectName(name);
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  return row;
}

}  // namespace

KitBoxFrame buildKitBoxFrame(QDialog* box, const QString& barLayout, const QString& menuLayout) {
  auto* verticalLayout1 = new QVBoxLayout(box);
  verticalLayout1->setObjectName(QStringLiteral("verticalLayout1"));
  verticalLayout1->setSpacing(0);
  verticalLayout1->setContentsMargins(1, 1, 1, 1);

  KitBoxFrame t;
  t.widgetTitle = new QWidget(box);
  t.widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
  t.widgetTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  t.widgetTitle->setMinimumHeight(30);
  QHBoxLayout* bar = flatRow(t.widgetTitle, barLayout);

  t.labIco = new QLabel(t.widgetTitle);
  t.labIco->setObjectName(QStringLiteral("labIco"));
  t.labIco->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  t.labIco->setMinimumWidth(30);
  t.labIco->setAlignment(Qt::AlignCenter);
  bar->addWidget(t.labIco);

  t.labTitle = new QLabel(t.widgetTitle);
  t.labTitle->setObjectName(QStringLiteral("labTitle"));
  t.labTitle->setStyleSheet(QString());
  t.labTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  bar->addWidget(t.labTitle);

  t.labTime = new QLabel(t.widgetTitle);
  t.labTime->setObjectName(QStringLiteral("labTime"));
  t.labTime->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  t.labTime->setAlignment(Qt::AlignCenter);
  bar->addWidget(t.labTime);

  t.widgetMenu = new QWidget(t.widgetTitle);
  t.widgetMenu->setObjectName(QStringLiteral("widgetMenu"));
  t.widgetMenu->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  QHBoxLayout* menu = flatRow(t.widgetMenu, menuLayout);

  t.btnMenu_Close = new QPushButton(t.widgetMenu);
  t.btnMenu_Close->setObjectName(QStringLiteral("btnMenu_Close"));
  t.btnMenu_Close->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
  t.btnMenu_Close->setMinimumWidth(30);
  t.btnMenu_Close->setMaximumWidth(30);
  t.btnMenu_Close->setCursor(Qt::ArrowCursor);
  t.btnMenu_Close->setFocusPolicy(Qt::NoFocus);
  t.btnMenu_Close->setFlat(true);
  menu->addWidget(t.btnMenu_Close);
  bar->addWidget(t.widgetMenu);
  verticalLayout1->addWidget(t.widgetTitle);

  t.widgetMain = new QWidget(box);
  t.widgetMain->setObjectName(QStringLiteral("widgetMain"));
  t.widgetMain->setStyleSheet(QString());
  auto* verticalLayout2 = new QVBoxLayout(t.widgetMain);
  verticalLayout2->setObjectName(QStringLiteral("verticalLayout2"));
  verticalLayout2->setSpacing(5);
  verticalLayout2->setContentsMargins(5, 5, 5, 5);

  t.frame = new QFrame(t.widgetMain);
  t.frame->setObjectName(QStringLiteral("frame"));
  t.frame->setFrameShape(QFrame::Box);
  t.frame->setFrameShadow(QFrame::Sunken);
  verticalLayout2->addWidget(t.frame);
  verticalLayout1->addWidget(t.widgetMain);
  return t;
}

QTimer* setUpKitBox(QDialog* box, const KitBoxFrame& parts, int width, int height) {
  IconHelper::instance()->setGlyph(
      parts.labIco, KitDefaults::titleIconGlyph,
      KitDefaults::boxTitleIconSize > 0 ? KitDefaults::boxTitleIconSize : KitDefaults::iconFontSize + 2);
  IconHelper::instance()->setGlyph(parts.btnMenu_Close, KitDefaults::closeGlyph, KitDefaults::iconFontSize);
  box->setProperty("form", true);
  parts.widgetTitle->setProperty("form", "title");
  box->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                      Qt::WindowStaysOnTopHint);
  box->setFixedSize(width, height);
  const QList<QPushButton*> buttons = parts.frame->findChildren<QPushButton*>();
  for (QPushButton* btn : buttons) {
    btn->setMinimumWidth(80);
    btn->setIconSize(QSize(18, 18));
  }
  box->installEventFilter(box);
  auto* timer = new QTimer(box);
  timer->setInterval(1000);
  timer->start();
  return timer;
}
