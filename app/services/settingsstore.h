// SettingsStore: the desktop program's settings file <program folder>/Velorin.ini (Qt's INI
// format, UTF-8): the switches of the settings window, the update check's bookkeeping, the
// chosen language, the application groups of each finger and the programs added by hand; and the
// credential provider's language file <program folder>/Cred/lang/lang.ini.
// Every call holds the store's lock, so the identify worker may read while the GUI thread writes.
#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

using AppEntry = QMap<QString, QString>;

class SettingsStore {
 public:
  // The plain settings, all in the section "config". Each one's key text and default stand once
  // in the table of settingsstore.cpp; the accessors below read and write through it (the keys,
  // and how to add one: docs/settings.md).
  enum Key { AppOn, ShowOn, CheckUpgrade, IgnoreVerNo, UserGuideDone, LastCheckDay, Lang };
  // The key as the file holds it, for example "config/appOn".
  static QString keyName(Key key);
  // What the key reads as while the file does not hold it.
  static QVariant keyDefault(Key key);

  static SettingsStore* instance();
  // A store on <folder>/Velorin.ini, <folder> being the program folder.
  explicit SettingsStore(const QString& folder);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  bool appOn();
  void setAppOn(bool on);
  bool showOn();
  void setShowOn(bool on);
  bool checkUpgrade();
  void setCheckUpgrade(bool on);
  QString ignoreVerNo();
  void setIgnoreVerNo(const QString& verNo);
  bool userGuideDone();
  void setUserGuideDone(bool done);
  int lastCheckDay();
  void setLastCheckDay(int day);
  QString lang();
  void setLang(const QString& lang);

  // "fingerApp_<slot>_<hand>_<finger>": appPath, appName, iconPath, iconIndex, args.
  QList<AppEntry> fingerApps(int userIndex, int hand, int finger);
  void setFingerApps(int userIndex, int hand, int finger, const QList<AppEntry>& apps);
  // "manualApp": appPath, appName.
  QList<AppEntry> manualApps();
  void setManualApps(const QList<AppEntry>& apps);

  // Writes "lang = <code>" (no line end) into <folder>/Cred/lang/lang.ini; false when the file
  // cannot be made (for example a missing Cred/lang folder).
  bool writeCredLangFile(const QString& code);
  // Drops the settings object and opens the file again.
  void reload();
  // Writes pending changes to the file now.
  void sync();

  QString filePath() const;

 private:
  QVariant value(Key key);
  void setValue(Key key, const QVariant& value);
  QList<AppEntry> readArray(const QString& name, const QStringList& keys);
  void writeArray(const QString& name, const QStringList& keys, const QList<AppEntry>& apps);
  void open();

  QMutex mutex_;
  QString folder_;
  std::unique_ptr<QSettings> settings_;
};
