// DialogStateMgr: the process-wide register of the program's windows. When the module is lost or
// replaced it hides the visible long-lived windows and closes the open modal children; when the
// module is back it shows again the windows it hid itself.
//
// Threads: the lists and the windows' visibility are handled on the GUI thread. hideAllDialogs
// called on another thread posts its work there and returns at once; the posted calls run in
// order. The lists are also kept under a lock, so that restoreHiddenDialogs, which the new-device
// dialog's callback calls on the wait-device thread, reads them safely; the signals it emits there
// are queued to the windows.
#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

class BaseDialog;

class DialogStateMgr : public QObject {
  Q_OBJECT

 public:
  // The one manager, made on first use and kept until the process ends.
  static DialogStateMgr* instance();

  // Objects that are not a BaseDialog are not registered (they have no show and hide signals).
  void addDialog(QObject* dialog);
  void addOtherObject(QObject* object);
  // Removes the first entry that is this object; nothing when absent.
  void removeOtherObject(QObject* object);

  // Hides every visible registered window (remembering it) and closes every open modal child.
  // Windows that an earlier hiding hid and that have not been restored since are kept in the
  // list, so a second loss of the module before the first was over does not lose them.
  void hideAllDialogs();
  // Shows again the windows the last hideAllDialogs hid; how many it asked to show.
  int restoreHiddenDialogs();

  // Forget / remember a window as hidden by the manager, found by object name.
  void unhideByName(QObject* object);
  void markHiddenByName(const QString& name);

  // Copies of the lists (for tests and diagnostics); destroyed windows are left out.
  QList<BaseDialog*> registeredDialogs() const;
  QList<BaseDialog*> hiddenDialogList() const;
  QList<BaseDialog*> otherObjectList() const;

 private:
  DialogStateMgr();
  void hideAllOnGuiThread();

  mutable QMutex lock_;
  QList<QPointer<BaseDialog>> dialogs;
  QList<QPointer<BaseDialog>> hiddenDialogs;
  QList<QPointer<BaseDialog>> otherObjects;
  // No restore since the last hiding: its windows still wait to come back.
  bool restoredSinceHide_ = true;
};
