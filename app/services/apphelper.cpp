#include "app/services/apphelper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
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
constexpr int kLoggedNames = 20;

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

// The fields a record's equality compares, folded, as one key.
QString recordKey(const AppRecord& r) {
  return r.appPath.toCaseFolded() + QChar(0) + r.args.toCaseFolded() + QChar(0) + r.appName.toCaseFolded();
}

// Who waits for the built helper (whenBuilt), under g_builtLock.
std::mutex g_builtLock;
AppHelper* g_built = nullptr;
std::vector<std::pair<QObject*, std::function<void(AppHelper*)>>> g_waiting;
std::function<void()> g_buildHook;

// GetShellPath with the scan's short names; *target (when given) gets the target's long form.
QMap<QString, QString> readShortcut(const QString& linkPath, platform::ShortNameCache* shortNames,
                                    QString* target = nullptr) {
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
  out.insert(QStringLiteral("path"), QString::fromStdString(shortNames->shortPathName(link.path)));
  if (target) *target = QString::fromStdString(link.path);
  out.insert(QStringLiteral("args"), QString::fromStdString(link.arguments));
  out.insert(QStringLiteral("iconPath"), QString::fromStdString(link.iconLocation));
  out.insert(QStringLiteral("iconIndex"), QString::number(link.iconIndex));
  return out;
}

// The icon at index of the file source (32 x 32); ":app.ico" when it has none.
QImage iconOf(const QString& source, int index) {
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

}  // namespace

// One scan's state: the folders entered (device and inode), the records' keys, the short names.
struct AppHelper::Scan {
  std::set<std::pair<dev_t, ino_t>> entered;
  QSet<QString> keys;
  platform::ShortNameCache shortNames;
};

bool AppRecord::operator==(const AppRecord& o) const {
  if (this == &o) return true;
  return appPath.compare(o.appPath, Qt::CaseInsensitive) == 0 && args.compare(o.args, Qt::CaseInsensitive) == 0 &&
         appName.compare(o.appName, Qt::CaseInsensitive) == 0;
}

AppHelper* AppHelper::instance() {
  QMutexLocker lock(&g_instanceMutex);
  if (!g_instance) {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> guard(g_builtLock);
      hook = g_buildHook;
    }
    if (hook) hook();
    g_instance = new AppHelper(SettingsStore::instance());
    // The count and the first names (a machine may hold thousands).
    QStringList names;
    for (const AppRecord& r : g_instance->shortcutApps_) {
      if (names.size() == kLoggedNames) {
        names << QStringLiteral("…");
        break;
      }
      names << r.appName;
    }
    qDebug() << "application list:" << g_instance->shortcutApps_.size()
             << "programs:" << names.join(QStringLiteral(" | "));
    // Those waiting get the helper on their own threads; forget() cannot come between.
    std::lock_guard<std::mutex> guard(g_builtLock);
    g_built = g_instance;
    for (auto& [receiver, f] : g_waiting)
      QMetaObject::invokeMethod(
          receiver, [f = std::move(f), helper = g_instance] { f(helper); }, Qt::QueuedConnection);
    g_waiting.clear();
  }
  return g_instance;
}

void AppHelper::whenBuilt(QObject* receiver, std::function<void(AppHelper*)> f) {
  AppHelper* helper = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_builtLock);
    helper = g_built;
    if (!helper) g_waiting.emplace_back(receiver, std::move(f));
  }
  if (helper)
    f(helper);
  else
    startPreload();
}

void AppHelper::forget(QObject* receiver) {
  std::lock_guard<std::mutex> guard(g_builtLock);
  g_waiting.erase(
      std::remove_if(g_waiting.begin(), g_waiting.end(), [receiver](const auto& w) { return w.first == receiver; }),
      g_waiting.end());
}

void AppHelper::setBuildHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(g_builtLock);
  g_buildHook = std::move(hook);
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
  platform::ShortNameCache shortNames;
  return readShortcut(linkPath, &shortNames);
}

void AppHelper::scanAppFolder(const QString& folder, bool recursive) {
  Scan scan;
  for (const AppRecord& r : shortcutApps_) scan.keys.insert(recordKey(r));
  scanFolder(folder, recursive, 0, &scan);
}

void AppHelper::scanFolder(const QString& folder, bool recursive, int depth, Scan* scan) {
  if (folder.isEmpty()) return;
  const QString linuxFolder = linuxPathOf(folder);
  struct stat st {};
  if (::stat(QFile::encodeName(linuxFolder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (!scan->entered.emplace(st.st_dev, st.st_ino).second) return;
  QDir dir(linuxFolder);
  QString base = folder;
  while (base.endsWith(QLatin1Char('\\'))) base.chop(1);
  const QFileInfoList list =
      dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& info : list) {
    const QString name = info.fileName();
    const QString path = base + QLatin1Char('\\') + name;
    if (info.isDir()) {
      if (recursive && depth < kMaxFolderDepth) scanFolder(path, true, depth + 1, scan);
      continue;
    }
    if (!path.endsWith(QLatin1String(".lnk"), Qt::CaseSensitive)) continue;
    QString longTarget;
    const QMap<QString, QString> link = readShortcut(path, &scan->shortNames, &longTarget);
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
    const QString key = recordKey(r);
    if (scan->keys.contains(key)) continue;
    scan->keys.insert(key);
    // The program's own icons are found beside its long path: the short one would list its
    // folders again for every record.
    r.icon = r.iconPath.size() < 4 ? iconOf(longTarget, 0) : loadAppIcon(r);
    shortcutApps_.append(r);
  }
}

QImage AppHelper::loadAppIcon(const AppRecord& app) {
  bool ok = false;
  int index = app.iconIndex.toInt(&ok);
  if (!ok) index = 0;
  if (app.iconPath.size() < 4) return iconOf(app.appPath, 0);
  return iconOf(app.iconPath, index);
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
