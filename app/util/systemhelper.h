// The desktop program's registry and file helpers: the autorun entry, the product key's
// values, text conversion between the ANSI code page and UTF-16, and a few file operations.
#pragma once

#include <QList>
#include <QString>
#include <string>

// One program of the machine's uninstall list.
struct InstalledProgram {
  QString displayName, displayVersion, installDate, installLocation, publisher, displayIcon, uninstallString;
};

class SystemHelper {
 public:
  static SystemHelper* instance();

  // The autorun value "Tessaly_RV" under HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run.
  bool setAutoRun();             // writes it when it differs; always true
  bool isAutoRun();              // true when it equals autoRunData() exactly
  bool removeAutoRun();          // removes it when it holds a text; always true
  static QString autoRunName();  // "Tessaly_RV"
  // A double quote, the executable's Windows path, a double quote and " startup".
  static QString autoRunData();

  // Values of the product key, as bytes in the ANSI code page; "" when missing.
  std::string dbPathValue();       // HKLM "kova_dpath"
  std::string installPathValue();  // HKLM "installPath"
  std::string dataBakPath();       // HKCU "dataBakPath"
  void clearDataBakPath();         // empties "dataBakPath" when it holds a text

  const QList<InstalledProgram>& installedPrograms() const { return installed_; }

 private:
  SystemHelper();
  QList<InstalledProgram> installed_;
};

// ANSI code page <-> UTF-16 (machine's code page; the process locale is not touched).
std::string toMultiByte(const std::u16string& text);
std::u16string toWide(const std::string& bytes);
// The same for Qt's text.
QString fromAnsi(const std::string& bytes);
std::string toAnsi(const QString& text);

// Copies source to target ("\" in target read as "/"); see the .cpp for the rules.
bool copyFile(const QString& source, const QString& target, bool overwrite);
// True when the file is gone afterwards or never existed.
bool removeFile(const QString& path);
// The file name without its folder and without everything from its first dot on.
QString fileBaseName(const QString& path);
// The Windows folder of installed programs ("C:\Program Files").
QString programFilesPath();
