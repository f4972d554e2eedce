#include "app/kit/kitsettings.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

#include "app/kit/kitdefaults.h"

void writeKitConfig() {
  QSettings set(KitDefaults::configFile, QSettings::IniFormat);
  set.beginGroup(QStringLiteral("BaseConfig"));
  set.endGroup();
}

void newKitConfig() { writeKitConfig(); }

bool checkKitConfig() {
  QFile file(KitDefaults::configFile);
  if (file.size() == 0 || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    newKitConfig();
    return false;
  }
  while (!file.atEnd()) {
    QString line = QString::fromUtf8(file.readLine());
    line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    const QStringList parts = line.split(QLatin1Char('='));
    if (parts.size() == 2 && parts.at(1).isEmpty()) {
      file.close();
      newKitConfig();
      return false;
    }
  }
  return true;
}

void readKitConfig() {
  if (!checkKitConfig()) return;
  QSettings set(KitDefaults::configFile, QSettings::IniFormat);
  set.beginGroup(QStringLiteral("BaseConfig"));
  set.endGroup();
}
