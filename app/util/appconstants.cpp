#include "app/util/appconstants.h"

#include "platform/registry.h"

const std::string sdkInitString;

QString productDisplayName() { return QStringLiteral("Tessaly"); }
QString editionCode() { return QStringLiteral("RV"); }
QString appVersionNumber() { return QStringLiteral("20190101"); }
QString appReleaseDate() { return QStringLiteral("2019-01-01"); }

std::u16string registryKeyPath() {
  QString key = QStringLiteral("Software\\KOVATech\\%1_%2").arg(productDisplayName(), editionCode());
  return std::u16string(reinterpret_cast<const char16_t*>(key.utf16()), static_cast<size_t>(key.size()));
}

const char* updateServerValueName() { return "updateServer"; }

// The reserved .invalid name never resolves: an installation checks for updates only once the
// vendor's server is set.
QString defaultUpdateServer() { return QStringLiteral("https://update.kovatech.invalid"); }

QString updateServer() {
  std::string value;
  QString key = QString::fromStdU16String(registryKeyPath());
  if (platform::RegistryHive::localMachine().readString(key.toStdString(), updateServerValueName(), &value) &&
      !value.empty()) {
    QString s = QString::fromStdString(value);
    while (s.endsWith('/')) s.chop(1);
    return s;
  }
  return defaultUpdateServer();
}

QString updateCheckUrl() {
  return updateServer() + QStringLiteral("/appcast/VelorinRelease_%1.php").arg(editionCode());
}
