#include "app/kit/kitboxes.h"

#include "app/kit/kitinputbox.h"
#include "app/kit/kitmessagebox.h"

void showInfoBox(const QString& info, int closeSec) {
  KitMessageBox* box = KitMessageBox::instance();
  box->setMessage(info, 0, closeSec);
  box->show();
}

void execInfoBox(const QString& info, int closeSec) {
  KitMessageBox* box = KitMessageBox::instance();
  box->setMessage(info, 0, closeSec);
  box->exec();
}

void showErrorBox(const QString& info, int closeSec) {
  KitMessageBox* box = KitMessageBox::instance();
  box->setMessage(info, 2, closeSec);
  box->show();
}

int execQuestionBox(const QString& info) {
  KitMessageBox box;
  box.setMessage(info, 1, 0);
  return box.exec();
}

QString execInputBox(const QString& title, bool* ok, int type, int closeSec, const QString& defaultValue, bool pwd) {
  KitInputBox box;
  box.setParameter(title, type, closeSec, defaultValue, pwd);
  const int result = box.exec();
  if (ok) *ok = (result == KitInputBox::Confirmed);
  return box.value();
}
