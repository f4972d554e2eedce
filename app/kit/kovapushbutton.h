// The finger button: a push button whose menu opens as soon as the pointer enters it.
#pragma once

#include <QPushButton>

class KovaPushButton : public QPushButton {
 public:
  KovaPushButton();

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
};
