#include "app/shell/dialogstatemgr.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include "app/kit/basedialog.h"

namespace {

QList<BaseDialog*> live(const QList<QPointer<BaseDialog>>& list) {
  QList<BaseDialog*> out;
  for (const QPointer<BaseDialog>& p : list)
    if (p) out.append(p.data());
  return out;
}

bool onGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

DialogStateMgr* DialogStateMgr::instance() {
  static DialogStateMgr* mgr = new DialogStateMgr();
  return mgr;
}

DialogStateMgr::DialogStateMgr() {
  // Made on whatever thread asks first: the work belongs to the GUI thread.
  if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

void DialogStateMgr::addDialog(QObject* dialog) {
  auto* d = qobject_cast<BaseDialog*>(dialog);
  if (!d) {
    qDebug() << "DialogStateMgr: not a BaseDialog, not registered:" << dialog;
    return;
  }
  QMutexLocker guard(&lock_);
  dialogs.append(d);
}

void DialogStateMgr::addOtherObject(QObject* object) {
  auto* d = qobject_cast<BaseDialog*>(object);
  if (!d) {
    qDebug() << "DialogStateMgr: not a BaseDialog, not registered:" << object;
    return;
  }
  QMutexLocker guard(&lock_);
  otherObjects.append(d);
}

void DialogStateMgr::removeOtherObject(QObject* object) {
  QMutexLocker guard(&lock_);
  for (int i = 0; i < otherObjects.size(); ++i) {
    if (otherObjects[i].data() == object) {
      otherObjects.removeAt(i);
      return;
    }
  }
}

void DialogStateMgr::hideAllDialogs() {
  if (onGuiThread()) {
    hideAllOnGuiThread();
    return;
  }
  QMetaObject::invokeMethod(
      this, [this] { hideAllOnGuiThread(); }, Qt::QueuedConnection);
}

void DialogStateMgr::hideAllOnGuiThread() {
  QList<BaseDialog*> toHide, toClose;
  {
    QMutexLocker guard(&lock_);
    // A second loss before the windows came back must not forget the windows hidden by the
    // first: those still hidden stay in the list.
    QList<QPointer<BaseDialog>> kept;
    if (!restoredSinceHide_)
      for (const QPointer<BaseDialog>& d : hiddenDialogs)
        if (d && !d->isVisible()) kept.append(d);
    hiddenDialogs = kept;
    restoredSinceHide_ = false;
    for (const QPointer<BaseDialog>& d : dialogs) {
      if (d && d->isVisible()) {
        hiddenDialogs.append(d);
        toHide.append(d.data());
      }
    }
    toClose = live(otherObjects);
  }
  // Emitted outside the lock: closing a modal child ends its loop, and its owner may call
  // removeOtherObject at once.
  for (BaseDialog* d : toHide) emit d->s_hideDlg();
  for (BaseDialog* d : toClose) emit d->s_close();
}

int DialogStateMgr::restoreHiddenDialogs() {
  QList<BaseDialog*> toShow;
  {
    QMutexLocker guard(&lock_);
    restoredSinceHide_ = true;
    toShow = live(hiddenDialogs);
  }
  for (BaseDialog* d : toShow) emit d->s_showDlg();
  return toShow.size();
}

void DialogStateMgr::unhideByName(QObject* object) {
  if (!object) return;
  const QString name = object->objectName();
  QMutexLocker guard(&lock_);
  for (int i = 0; i < hiddenDialogs.size(); ++i) {
    if (hiddenDialogs[i] && hiddenDialogs[i]->objectName() == name) {
      hiddenDialogs.removeAt(i);
      return;
    }
  }
}

void DialogStateMgr::markHiddenByName(const QString& name) {
  QMutexLocker guard(&lock_);
  for (const QPointer<BaseDialog>& d : dialogs) {
    if (d && d->objectName() == name) {
      hiddenDialogs.append(d);
      return;
    }
  }
}

QList<BaseDialog*> DialogStateMgr::registeredDialogs() const {
  QMutexLocker guard(&lock_);
  return live(dialogs);
}

QList<BaseDialog*> DialogStateMgr::hiddenDialogList() const {
  QMutexLocker guard(&lock_);
  return live(hiddenDialogs);
}

QList<BaseDialog*> DialogStateMgr::otherObjectList() const {
  QMutexLocker guard(&lock_);
  return live(otherObjects);
}
