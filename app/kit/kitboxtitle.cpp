#include "app/kit/kitboxtitle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

KitBoxTitle buildKitBoxTitle(QWidget* box, const QString& barLayout, const QString& menuLayout) {
  KitBoxTitle t;
  t.widgetTitle = new QWidget(box);
  t.widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
  t.widgetTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  t.widgetTitle->setMinimumHeight(30);
  auto* bar = new QHBoxLayout(t.widgetTitle);
  bar->setObjectName(barLayout);
  bar->setSpacing(0);
  bar->setContentsMargins(0, 0, 0, 0);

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
  auto* menu = new QHBoxLayout(t.widgetMenu);
  menu->setObjectName(menuLayout);
  menu->setSpacing(0);
  menu->setContentsMargins(0, 0, 0, 0);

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
  return t;
}
