// The title bar that the message box and the input box share: icon, title, countdown and close
// button. Only the object names of its two layouts differ between the boxes.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

struct KitBoxTitle {
  QWidget* widgetTitle = nullptr;
  QLabel* labIco = nullptr;
  QLabel* labTitle = nullptr;
  QLabel* labTime = nullptr;
  QWidget* widgetMenu = nullptr;
  QPushButton* btnMenu_Close = nullptr;
};

// Builds the bar as a child of box; barLayout and menuLayout name the bar's and the menu's layouts.
KitBoxTitle buildKitBoxTitle(QWidget* box, const QString& barLayout, const QString& menuLayout);
