#include "app/services/controlcenterbo.h"

#include <QDebug>

#include <exception>

#include "app/services/dbhelper.h"
#include "app/services/settingsstore.h"
#include "platform/launcher.h"

ControlCenterBO* ControlCenterBO::instance() {
  static ControlCenterBO* object = new ControlCenterBO();
  return object;
}

ControlCenterBO::ControlCenterBO(DbHelper* db, SettingsStore* settings) : db_(db), settings_(settings) {}

int ControlCenterBO::startApp(int hand, int finger) {
  try {
    DbHelper* db = db_ ? db_ : DbHelper::instance();
    SettingsStore* settings = settings_ ? settings_ : SettingsStore::instance();
    UserRecord user = db->currentUser();
    if (user.sid.empty()) return 0;  // no row, so no slot of the user's own
    const QList<AppEntry> apps = settings->fingerApps(user.userIndex, hand, finger);
    for (const AppEntry& entry : apps) {
      try {
        const QString path = entry.value(QStringLiteral("appPath"));
        const QString args = entry.value(QStringLiteral("args"));
        if (path.trimmed().isEmpty()) continue;
        platform::shellOpen(path.toUtf8().toStdString(), args.toUtf8().toStdString());
      } catch (const std::exception&) {
        qDebug() << "startApp exception.";
      }
    }
    return apps.size();
  } catch (const std::exception&) {
    qDebug() << "startApp exception.";
    return 0;
  }
}
