/*
 * Reads and writes the autorun entry and the product key's values, lists the installed programs,
 * and offers small text and file helpers. The list is filled once, when instance() first builds
 * the helper, while the autorun and product-key calls go to the registry each time. The three
 * autorun calls share runValue() for the present entry, and two of them compare it with the text
 * autoRunData() builds for the running executable. The free functions at the end keep no state.
 */
#include "app/util/systemhelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "app/util/appconstants.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace {

const char* const kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::string productKey() { return QString::fromStdU16String(registryKeyPath()).toStdString(); }

// A missing value and an empty one both come back as an empty text, so callers treat them alike.
QString runValue() {
  std::string v;
  if (!platform::RegistryHive::currentUser().readString(kRunKey, SystemHelper::autoRunName().toStdString(), &v))
    return QString();
  return QString::fromStdString(v);
}

// Reads a product-key value the way the Windows code does: a missing key gives "", a value
// that cannot be queried (missing, not a text, longer than 255 characters) writes a line.
std::string productValue(const platform::RegistryHive& hive, const char* name) {
  std::string key = productKey();
  if (!hive.keyExists(key)) return std::string();
  std::u16string text;
  // The size counts UTF-16 units: 255 pass, 256 do not, and a character outside the basic plane
  // counts twice.
  if (!hive.readString(key, name, &text) || text.size() > 255) {
    std::fputs("无法查询有关的注册表信息\n", stdout);
    std::fflush(stdout);
    return std::string();
  }
  return platform::toMultiByte(text);
}

QString readText(const platform::RegistryHive& hive, const std::string& key, const char* name,
                 const QString& fallback) {
  std::string v;
  // An empty value takes the fallback just as a missing one does.
  if (!hive.readString(key, name, &v) || v.empty()) return fallback;
  return QString::fromStdString(v);
}

}  // namespace

SystemHelper* SystemHelper::instance() {
  // Never deleted, so the pointer and the list behind installedPrograms() stay valid until the
  // process ends.
  static SystemHelper* helper = new SystemHelper();
  return helper;
}

SystemHelper::SystemHelper() {
  // One registry view serves both, so the uninstall list is scanned once.
  platform::RegistryHive hklm = platform::RegistryHive::localMachine();
  for (const std::string& sub : hklm.subKeys(kUninstallKey)) {
    std::string key = std::string(kUninstallKey) + "\\" + sub;
    std::string name;
    if (!hklm.readString(key, "DisplayName", &name)) continue;
    InstalledProgram p;
    p.displayName = QString::fromStdString(name);
    p.displayVersion = readText(hklm, key, "DisplayVersion", "/");
    p.installDate = readText(hklm, key, "InstallDate", "N/A");
    p.installLocation = readText(hklm, key, "InstallLocation", "/");
    p.publisher = readText(hklm, key, "Publisher", "/");
    p.displayIcon = readText(hklm, key, "DisplayIcon", QString());
    p.uninstallString = readText(hklm, key, "UninstallString", QString());
    // A missing location has already become "/" and passes; a missing icon or uninstall string is
    // still empty here and keeps the program out of the list.
    if (!p.displayIcon.isEmpty() && !p.installLocation.isEmpty() && !p.uninstallString.isEmpty()) installed_.append(p);
  }
}

QString SystemHelper::autoRunName() { return QStringLiteral("%1_%2").arg(productDisplayName(), editionCode()); }

QString SystemHelper::autoRunData() {
  QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                             : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  QString win = QString::fromStdString(platform::windowsPath(exe.toStdString()));
  win.replace('/', '\\');
  // The quotes keep a path with spaces in one piece, apart from the argument after it.
  return QStringLiteral("\"%1\" startup").arg(win);
}

bool SystemHelper::setAutoRun() {
  QString data = autoRunData();
  // An entry that already matches costs no write; one naming another executable path is replaced.
  if (runValue() != data)
    platform::RegistryHive::currentUser().writeString(kRunKey, autoRunName().toStdString(), data.toStdString());
  return true;
}

bool SystemHelper::isAutoRun() { return runValue() == autoRunData(); }

bool SystemHelper::removeAutoRun() {
  if (!runValue().isEmpty()) platform::RegistryHive::currentUser().deleteValue(kRunKey, autoRunName().toStdString());
  return true;
}

std::string SystemHelper::dbPathValue() { return productValue(platform::RegistryHive::localMachine(), "kova_dpath"); }

std::string SystemHelper::installPathValue() {
  return productValue(platform::RegistryHive::localMachine(), "installPath");
}

std::string SystemHelper::dataBakPath() { return productValue(platform::RegistryHive::currentUser(), "dataBakPath"); }

void SystemHelper::clearDataBakPath() {
  platform::RegistryHive hkcu = platform::RegistryHive::currentUser();
  std::string v;
  // The value stays in place with an empty text; if it were deleted, productValue() would write
  // its line at the next read.
  if (hkcu.readString(productKey(), "dataBakPath", &v) && !v.empty())
    hkcu.writeString(productKey(), "dataBakPath", std::string());
}

std::string toMultiByte(const std::u16string& text) { return platform::toMultiByte(text); }
std::u16string toWide(const std::string& bytes) { return platform::toWide(bytes); }
QString fromAnsi(const std::string& bytes) { return QString::fromStdU16String(toWide(bytes)); }
std::string toAnsi(const QString& text) { return toMultiByte(text.toStdU16String()); }

bool copyFile(const QString& source, const QString& target, bool overwrite) {
  QString to = target;
  to.replace('\\', '/');
  // This test has to come before the removal below: with overwrite set, a file copied onto itself
  // would be deleted first.
  if (source == to) return true;
  // A missing source ends the call while the old target is still untouched.
  if (!QFile::exists(source)) return false;
  if (QFile::exists(to) && overwrite) QFile::remove(to);
  // QFile::copy never replaces a file, so an existing target without overwrite gives false.
  return QFile::copy(source, to);
}

bool removeFile(const QString& path) {
  QFileInfo info(path);
  // exists() follows links and is false for a dangling one, so the link itself is asked about too.
  if (info.exists() || info.isSymLink()) QFile::remove(path);
  // QFileInfo caches what it has read, so a new one is needed to see the state after the removal.
  QFileInfo after(path);
  return !after.exists() && !after.isSymLink();
}

QString fileBaseName(const QString& path) {
  QString p = path;
  // On Linux QFileInfo splits at "/" only; with this, C:\a\setup.v2.exe gives "setup".
  p.replace('\\', '/');
  return QFileInfo(p).baseName();
}

QString programFilesPath() {
  return QString::fromStdString(platform::specialFolderPath(platform::SpecialFolder::ProgramFiles));
}
