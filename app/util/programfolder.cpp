/*
 * Works the folder out afresh at each call, taking the first source that yields one; only the
 * override is shared between threads, under the mutex.
 */
#include "app/util/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include "app/util/appconstants.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace {
QMutex g_mutex;
QString g_override;
}  // namespace

// An empty folder drops the override again, because programFolder() passes over an empty one.
void setProgramFolder(const QString& folder) {
  QMutexLocker lock(&g_mutex);
  g_override = folder;
}

QString programFolder() {
  {
    QMutexLocker lock(&g_mutex);
    if (!g_override.isEmpty()) return g_override;
  }
  QByteArray env = qgetenv("TESSALY_PROGRAM_DIR");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  std::string install;
  QString key = QString::fromStdU16String(registryKeyPath());
  if (platform::RegistryHive::localMachine().readString(key.toStdString(), "installPath", &install) &&
      !install.empty()) {
    QString dir = QString::fromStdString(platform::linuxPath(install));
    if (QFileInfo(dir).isDir()) return dir;
  }
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  // Without an application object the link is resolved and its last section cut: /opt/t/bin/app
  // gives /opt/t/bin.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}
