// What the message box and the input box share: the outer layout, the title bar (icon, title,
// countdown and close button), "widgetMain" with the sunken "frame" whose layout each box fills,
// the set-up of the finished form and the process-wide box. Only the object names of the title
// bar's two layouts differ between the boxes.
#pragma once

#include <QString>

class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

struct KitBoxFrame {
  QWidget* widgetTitle = nullptr;
  QLabel* labIco = nullptr;
  QLabel* labTitle = nullptr;
  QLabel* labTime = nullptr;
  QWidget* widgetMenu = nullptr;
  QPushButton* btnMenu_Close = nullptr;
  QWidget* widgetMain = nullptr;
  QFrame* frame = nullptr;
};

// Builds the box's vertical layout "verticalLayout1" with the title bar and widgetMain holding
// frame (no layout yet); barLayout and menuLayout name the bar's and the menu's layouts.
KitBoxFrame buildKitBoxFrame(QDialog* box, const QString& barLayout, const QString& menuLayout);

// After the form is built: the title bar's glyphs, the "form" properties, the window flags, the
// fixed size, the sizes of the buttons inside frame, the box as its own event filter, and the
// countdown's free-running one-second timer, started and returned for the box to connect.
QTimer* setUpKitBox(QDialog* box, const KitBoxFrame& parts, int width, int height);

// One tick of a running countdown of closeSec seconds: one more second counted, or true once all
// have passed (the box then closes).
inline bool countdownOver(int closeSec, int& currentSec) {
  if (currentSec < closeSec) {
    ++currentSec;
    return false;
  }
  return true;
}
