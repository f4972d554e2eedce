// The start-up helpers of the desktop program (main.cpp): one copy per session, waking the
// running copy, the command line, the resources and the application style sheet.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <thread>

// Makes the calling thread Qt's main thread. Qt takes the first thread that touches it for its
// main thread; one started before the application object (the database's) could otherwise be
// taken, and the program's event loop would then deliver nothing to its windows. First in main.
void claimQtMainThread();

// Fontconfig's configuration and font lists, read on a thread of their own while the application
// object and the settings are made; the first font the program resolves (the icon font's
// registration) would otherwise read them on the GUI thread. Fontconfig takes whichever reading
// ends first. The destructor waits for the thread.
class FontconfigWarmUp {
 public:
  FontconfigWarmUp();
  ~FontconfigWarmUp();
  FontconfigWarmUp(const FontconfigWarmUp&) = delete;
  FontconfigWarmUp& operator=(const FontconfigWarmUp&) = delete;

 private:
  std::thread thread_;
};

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
class IdentifyTipsDialog;
class MainDialog;
class NewDeviceDialog;
class NoFingerTipDialog;
class UserGuideDialog;

// The first window, by the current user's enrolled fingers and the autorun argument: fingers and
// autorun, the control centre only flashed (the user counts as verified, set before the flash);
// fingers, the login window; autorun, the no-finger tip; else the first-use guide.
void showFirstWindow(int fingerCount, bool autorun, MainDialog* mainDialog, ControlCenterDialog* controlCenter,
                     NoFingerTipDialog* noFingerTip, UserGuideDialog* userGuide);

// The start-up's windows, each built on its first use: as the first window, when a window's signal
// opens it, or all of them right after the first frame (buildAll). A window built is registered
// with the dialog state manager and its signals are connected at once; each connection that opens
// another window builds that window first, so no connection depends on a window being there
// already. The new-device dialog is built before the login window and the control centre, which
// start the module's work, and handed to its hook (the fingerprint service's hooks, the tray). The
// login window is the one given to the constructor, or, without one, built by mainDialog() and
// handed to the login-window hook (the program's registrations of it) before anything can show it.
class StartupWindows : public QObject {
 public:
  explicit StartupWindows(MainDialog* mainDialog = nullptr);
  ~StartupWindows() override;  // deleteWindows

  NewDeviceDialog* newDeviceDialog();
  MainDialog* mainDialog();
  ControlCenterDialog* controlCenter();
  IdentifyTipsDialog* identifyTips();
  NoFingerTipDialog* noFingerTip();
  UserGuideDialog* userGuide();
  // The new-device dialog and the login window first, then the four others.
  void buildAll();
  // The four windows besides the login window built so far.
  int builtCount() const;
  bool mainDialogBuilt() const { return mainDialog_ != nullptr; }
  bool newDeviceDialogBuilt() const { return newDevice_ != nullptr; }
  // Called with the new-device dialog once it is built.
  void setNewDeviceDialogHook(std::function<void(NewDeviceDialog*)> hook) { newDeviceHook_ = std::move(hook); }
  // Called with the login window once this object has built it.
  void setMainDialogHook(std::function<void(MainDialog*)> hook) { mainDialogHook_ = std::move(hook); }
  // Called with the control centre once it is built (the tray and the process-wide pointer).
  void setControlCenterHook(std::function<void(ControlCenterDialog*)> hook) { controlCenterHook_ = std::move(hook); }
  // The guide, the control centre, the identify tip and the no-finger tip, in that order, then the
  // login window when this object built it, then the new-device dialog.
  void deleteWindows();

 private:
  void connectMainDialog();

  NewDeviceDialog* newDevice_ = nullptr;
  MainDialog* mainDialog_;
  bool ownsMainDialog_ = false;
  ControlCenterDialog* controlCenter_ = nullptr;
  IdentifyTipsDialog* identifyTips_ = nullptr;
  NoFingerTipDialog* noFingerTip_ = nullptr;
  UserGuideDialog* userGuide_ = nullptr;
  std::function<void(NewDeviceDialog*)> newDeviceHook_;
  std::function<void(MainDialog*)> mainDialogHook_;
  std::function<void(ControlCenterDialog*)> controlCenterHook_;
};

// showFirstWindow with only the chosen window built; the login window also for the autorun start
// with fingers, whose flash of the control centre runs events.
void showFirstWindow(int fingerCount, bool autorun, StartupWindows& windows);

// Qt polishes every window made, shown or not, from the event loop (a posted polish request):
// holdBackPolish takes those requests back from the windows not shown yet, so the first window's
// first frame does not wait for them, and releasePolish posts them again. A window shown in
// between is polished by its show, as always.
QList<QPointer<QWidget>> holdBackPolish();
void releasePolish(const QList<QPointer<QWidget>>& windows);

// The question of the restore of an earlier installation's data (setRestoreQuestion,
// app/services/restoreolddata.h): the standard warning box, no parent, "数据恢复" /
// "您有旧版本的数据可以恢复，需要恢复吗？", Yes and No, Yes the default. True on Yes, false on No,
// nothing when the box went without an answer (a SIGTERM left its loop).
std::optional<bool> askRestoreOldData();

// The frameless-window kit's icon font (IconHelper), which the first title bar would otherwise
// load.
void prepareKit();
// The kit's message and input boxes, made on first use otherwise: right after the first frame, so
// that the first box shown is not built then. A box made after a title bar takes that title bar's
// icon.
void prepareKitBoxes();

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
