// AppRecord and AppHelper: the programs that can be tied to a finger. AppHelper keeps, for the
// whole process, the programs found through the shortcuts of the Start menu and the desktop and
// the programs the user added by hand; it reads shortcut files (platform/shelllink.h) and loads
// program icons (platform/icons.h). Paths are Windows paths.
#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <functional>

#include "app/services/settingsstore.h"

class QObject;

struct AppRecord {
  QString appName;    // shown under the icon
  QString appPath;    // the program file to open
  QString args;       // command-line arguments, possibly empty
  QString iconPath;   // file holding the icon, possibly empty
  QString iconIndex;  // decimal index of the icon inside iconPath, possibly empty
  QImage icon;        // shared by all copies
  bool shown = true;  // display flag of the application list dialog

  // appPath, args and appName equal ignoring case; the icon fields and shown take no part.
  bool operator==(const AppRecord& other) const;
  bool operator!=(const AppRecord& other) const { return !(*this == other); }
};

// Records (and lists of them) travel in queued signals; register with qRegisterMetaType.
Q_DECLARE_METATYPE(AppRecord)

class AppHelper {
 public:
  // The process-wide helper; the first call builds it (scan and hand-added list) under a mutex,
  // so a call during startPreload's build waits for the finished helper.
  static AppHelper* instance();
  // A helper built now on the settings' hand-added list; instance() makes one on
  // SettingsStore::instance().
  explicit AppHelper(SettingsStore* settings);
  AppHelper(const AppHelper&) = delete;
  AppHelper& operator=(const AppHelper&) = delete;

  QList<AppRecord>& shortcutApps() { return shortcutApps_; }
  QList<AppRecord>& manualApps() { return manualApps_; }
  // Appends (no duplicate test) / removes every equal entry.
  void addManualApp(const AppRecord& app);
  void removeManualApp(const AppRecord& app);

  // Stored entries ("appPath", "appName", "iconPath", "iconIndex", "args") to records, in order,
  // icons loaded. Touches neither list: any thread.
  static QList<AppRecord> toAppRecords(const QList<AppEntry>& entries);
  // The record of a program chosen by hand: its base name, its own first icon.
  static AppRecord makeManualApp(const QString& path);
  // Builds the process-wide helper on a thread of its own, once per process.
  static void startPreload();
  // Joins every preload thread started so far (the program's end, before its windows go).
  static void waitPreload();
  // Hands the process-wide helper to f on receiver's thread without waiting for it: at once when
  // it is built, else (the preload started if it was not) when the build is done. Nothing comes
  // after forget(receiver), which receiver calls before it goes.
  static void whenBuilt(QObject* receiver, std::function<void(AppHelper*)> f);
  static void forget(QObject* receiver);
  // Tests: run on the building thread before the scan (a test holds the build there).
  static void setBuildHook(std::function<void()> hook);

  // Reads one shortcut: "path" (the target's short form, "" when the target is missing), "args",
  // "iconPath", "iconIndex"; an empty map when the file is not a readable shortcut.
  static QMap<QString, QString> GetShellPath(const QString& linkPath);
  // Adds the program shortcuts of a folder (and, recursively, of its sub-folders) to
  // shortcutApps. Each folder is entered once (a link back to a folder on the way is not
  // followed) and no deeper than kMaxFolderDepth below folder.
  void scanAppFolder(const QString& folder, bool recursive);
  static constexpr int kMaxFolderDepth = 16;
  // The record's icon (32 x 32); ":app.ico" when it has none.
  static QImage loadAppIcon(const AppRecord& app);
  // The number of regular files under a folder.
  int EnumFolder(const QString& folder, bool recursive);

 private:
  struct Scan;
  void scanFolder(const QString& folder, bool recursive, int depth, Scan* scan);

  QList<AppRecord> shortcutApps_;
  QList<AppRecord> manualApps_;
};
