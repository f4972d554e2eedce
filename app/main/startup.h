// The start-up helpers of the desktop program (main.cpp): one copy per session, waking the
// running copy, the command line, the resources and the application style sheet.
#pragma once

#include <QObject>
#include <QString>

// The single-instance mutex "Velorin_Runing_Mutex" of the session, taken and held by the calling
// thread for the rest of the process. True when another copy holds it already.
bool hasPreInstance();
// True when hasPreInstance() found no mutex to take (its file cannot be made or was squatted):
// the program cannot tell whether another copy runs, and ends with a message.
bool instanceMutexFailed();
// Posts WM_SHOW_UP to the running copy's window, found by the marker title; nothing when there
// is none.
void activatePreInstance();
// argc > 1 and argv[1] is exactly "startup" (compared as UTF-8 bytes, case-sensitive).
bool isStartupArg(int argc, char* argv[]);

class ControlCenterDialog;
class MainDialog;
class NoFingerTipDialog;
class UserGuideDialog;

// The first window, by the current user's enrolled fingers and the autorun argument: fingers and
// autorun, the control centre only flashed (the user counts as verified, set before the flash);
// fingers, the login window; autorun, the no-finger tip; else the first-use guide.
void showFirstWindow(int fingerCount, bool autorun, MainDialog* mainDialog, ControlCenterDialog* controlCenter,
                     NoFingerTipDialog* noFingerTip, UserGuideDialog* userGuide);

// The question of the restore of an earlier installation's data (setRestoreQuestion,
// app/services/restoreolddata.h): the standard warning box, no parent, "数据恢复" /
// "您有旧版本的数据可以恢复，需要恢复吗？", Yes and No, Yes the default. True on Yes.
bool askRestoreOldData();

// Registers every resource of the static libraries that the windows use.
void registerWindowResources();

// Applies the application style sheet at path: the palette from the seven characters at index
// 20, then the whole text. When it cannot be opened, one warning box ("warning" / "style file
// open failed", Yes and No) and false; the program goes on with the default look.
bool applyStyleSheet(const QString& path);

// Writes a debug line each time one of the program's windows or message boxes is shown or
// hidden: "window shown: <class> \"<title>\" <width>x<height>" (and "window hidden: <class>").
class WindowShowLog : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override;
};
