#include "app/services/apphelper.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>

#include <mutex>
#include <thread>
#include <vector>

#include "app/resources/resources.h"
#include "app/util/systemhelper.h"
#include "platform/icons.h"
#include "platform/paths.h"
#include "platform/shelllink.h"

namespace {

QMutex g_instanceMutex;
AppHelper* g_instance = nullptr;

constexpr int kLargeIcon = 32;
constexpr unsigned kErrorFileNotFound = 2;
constexpr unsigned kErrorInvalidData = 13;

QString linuxPathOf(const QString& windowsPath) {
  return QString::fromStdString(platform::linuxPath(windowsPath.toStdString()));
}

bool holdsUninstallWord(const QString& text) {
  return text.contains(QLatin1String("uninstal"), Qt::CaseInsensitive) ||
         text.contains(QStringLiteral("卸载"), Qt::CaseSensitive) ||
         text.contains(QLatin1String("uninst"), Qt::CaseInsensitive);
}

QImage defaultIcon() {
  initTessalyResources();
  return QImage(QStringLiteral(":app.ico"));
}

}  // namespace

bool AppRecord::operator==(const AppRecord& o) const {
  if (this == &o) return true;
  return appPath.compare(o.appPath, Qt::CaseInsensitive) == 0 && args.compare(o.args, Qt::CaseInsensitive) == 0 &&
         appName.compare(o.appName, Qt::CaseInsensitive) == 0;
}

AppHelper* AppHelper::instance() {
  QMutexLocker lock(&g_instanceMutex);
  if (!g_instance) g_instance = new AppHelper(SettingsStore::instance());
  return g_instance;
}

AppHelper::AppHelper(SettingsStore* settings) {
  // A special folder that does not exist adds nothing.
  scanAppFolder(QString::fromStdString(platform::specialFolderPath(platform::SpecialFolder::Programs)), true);
  scanAppFolder(QString::fromStdString(platform::specialFolderPath(platform::SpecialFolder::Desktop)), false);
  scanAppFolder(QString::fromStdString(platform::specialFolderPath(platform::SpecialFolder::CommonPrograms)), true);
  if (settings) manualApps_ = toAppRecords(settings->manualApps());
}

void AppHelper::addManualApp(const AppRecord& app) { manualApps_.append(app); }

void AppHelper::removeManualApp(const AppRecord& app) {
  const AppRecord copy = app;  // app may be an element of the list itself
  manualApps_.removeAll(copy);
}

QList<AppRecord> AppHelper::toAppRecords(const QList<AppEntry>& entries) {
  QList<AppRecord> out;
  for (const AppEntry& e : entries) {
    AppRecord r;
    r.appPath = e.value(QStringLiteral("appPath"));
    r.appName = e.value(QStringLiteral("appName"));
    r.iconPath = e.value(QStringLiteral("iconPath"));
    r.iconIndex = e.value(QStringLiteral("iconIndex"));
    r.args = e.value(QStringLiteral("args"));
    r.icon = loadAppIcon(r);
    out.append(r);
  }
  return out;
}

AppRecord AppHelper::makeManualApp(const QString& path) {
  AppRecord r;
  r.appName = fileBaseName(path);
  r.appPath = path;
  r.icon = loadAppIcon(r);
  return r;
}

namespace {
// The preload threads, joined by waitPreload (the program does so before it deletes its windows).
std::mutex g_preloadLock;
std::vector<std::thread>& preloadThreads() {
  static auto* threads = new std::vector<std::thread>();
  return *threads;
}
}  // namespace

// The helper is built once: a later call (each show of the login window calls it) starts nothing.
void AppHelper::startPreload() {
  static bool started = false;  // under g_preloadLock
  std::lock_guard<std::mutex> guard(g_preloadLock);
  if (started) return;
  started = true;
  preloadThreads().emplace_back([] { AppHelper::instance(); });
}

void AppHelper::waitPreload() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(g_preloadLock);
    threads.swap(preloadThreads());
  }
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

QMap<QString, QString> AppHelper::GetShellPath(const QString& linkPath) {
  // The shell link object needs no per-thread set-up here.
  QMap<QString, QString> out;
  platform::ShellLink link;
  std::string error;
  const std::string file = platform::linuxPath(linkPath.toStdString());
  if (!platform::readShellLink(file, &link, &error)) {
    unsigned code = QFileInfo::exists(QString::fromStdString(file)) ? kErrorInvalidData : kErrorFileNotFound;
    qDebug() << "Load last error:" << code << QString::fromStdString(error);
    return out;
  }
  out.insert(QStringLiteral("path"), QString::fromStdString(platform::shortPathName(link.path)));
  out.insert(QStringLiteral("args"), QString::fromStdString(link.arguments));
  out.insert(QStringLiteral("iconPath"), QString::fromStdString(link.iconLocation));
  out.insert(QStringLiteral("iconIndex"), QString::number(link.iconIndex));
  return out;
}

void AppHelper::scanAppFolder(const QString& folder, bool recursive) {
  if (folder.isEmpty()) return;
  QDir dir(linuxPathOf(folder));
  if (!dir.exists()) return;
  QString base = folder;
  while (base.endsWith(QLatin1Char('\\'))) base.chop(1);
  const QFileInfoList list =
      dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& info : list) {
    const QString name = info.fileName();
    const QString path = base + QLatin1Char('\\') + name;
    if (info.isDir()) {
      if (recursive) scanAppFolder(path, true);
      continue;
    }
    if (!path.endsWith(QLatin1String(".lnk"), Qt::CaseSensitive)) continue;
    const QMap<QString, QString> link = GetShellPath(path);
    const QString target = link.value(QStringLiteral("path"));
    if (!target.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) continue;
    if (holdsUninstallWord(fileBaseName(target))) continue;
    if (holdsUninstallWord(name)) continue;
    AppRecord r;
    r.appName = name.left(name.size() - 4);
    r.appPath = target;
    r.args = link.value(QStringLiteral("args"));
    r.iconPath = link.value(QStringLiteral("iconPath"));
    r.iconIndex = link.value(QStringLiteral("iconIndex"));
    if (shortcutApps_.contains(r)) continue;
    r.icon = loadAppIcon(r);
    shortcutApps_.append(r);
  }
}

QImage AppHelper::loadAppIcon(const AppRecord& app) {
  QString source = app.iconPath;
  bool ok = false;
  int index = app.iconIndex.toInt(&ok);
  if (!ok) index = 0;
  if (source.size() < 4) {
    source = app.appPath;
    index = 0;
  }
  const std::string src = source.toStdString();
  if (platform::iconCount(src) < 1) return defaultIcon();
  const std::string file = platform::iconFile(src, index);
  if (file.empty()) return defaultIcon();
  QImageReader reader(QString::fromStdString(file));
  // An icon file with several sizes: the large one, else the first.
  int large = 0;
  for (int i = 0; i < reader.imageCount(); ++i) {
    if (reader.jumpToImage(i) && reader.size() == QSize(kLargeIcon, kLargeIcon)) {
      large = i;
      break;
    }
  }
  if (reader.imageCount() > 1) reader.jumpToImage(large);
  QImage image = reader.read();
  if (image.isNull()) return defaultIcon();
  if (image.size() != QSize(kLargeIcon, kLargeIcon))
    image = image.scaled(kLargeIcon, kLargeIcon, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

int AppHelper::EnumFolder(const QString& folder, bool recursive) {
  QDir dir(linuxPathOf(folder));
  if (!dir.exists()) return 0;
  int count = 0;
  const QFileInfoList list = dir.entryInfoList(
      QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
  for (const QFileInfo& info : list) {
    if (info.isDir()) {
      if (recursive)
        count += EnumFolder(QString::fromStdString(platform::windowsPath(info.filePath().toStdString())), true);
    } else if (info.isFile()) {
      ++count;
    }
  }
  return count;
}
