#include "app/services/settingsstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTextCodec>

#include "app/util/appconstants.h"
#include "app/util/programfolder.h"

namespace {

// The settings file and the logon screen's language file: written by their owner, read by all,
// whatever the umask (another account that could write the finger's application lists would have
// its program started by someone else's finger).
void keepPublicMode(const QString& path) {
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther);
}

QString configKey(const char* name) { return QStringLiteral("config/") + "/" + QLatin1String(name); }

const QStringList& fingerKeys() {
  static const QStringList keys = {"appPath", "appName", "iconPath", "iconIndex", "args"};
  return keys;
}

const QStringList& manualKeys() {
  static const QStringList keys = {"appPath", "appName"};
  return keys;
}

QString fingerArray(int userIndex, int hand, int finger) {
  return QStringLiteral("fingerApp_%1_%2_%3").arg(userIndex).arg(hand).arg(finger);
}

}  // namespace

SettingsStore* SettingsStore::instance() {
  static SettingsStore* store = [] {
    QCoreApplication::setOrganizationName(QStringLiteral("KOVATech"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kovatech.com"));
    QCoreApplication::setApplicationName(productDisplayName());
    return new SettingsStore(programFolder());
  }();
  return store;
}

SettingsStore::SettingsStore(const QString& folder) : folder_(folder) { open(); }

SettingsStore::~SettingsStore() {
  QMutexLocker lock(&mutex_);
  if (settings_) settings_->sync();
}

void SettingsStore::open() {
  settings_ = std::make_unique<QSettings>(folder_ + QStringLiteral("/Velorin.ini"), QSettings::IniFormat);
  settings_->setIniCodec("UTF-8");
}

QString SettingsStore::filePath() const { return folder_ + QStringLiteral("/Velorin.ini"); }

void SettingsStore::reload() {
  QMutexLocker lock(&mutex_);
  settings_->sync();
  settings_.reset();
  open();
}

void SettingsStore::sync() {
  QMutexLocker lock(&mutex_);
  settings_->sync();
}

QVariant SettingsStore::value(const QString& key, const QVariant& fallback) {
  QMutexLocker lock(&mutex_);
  return settings_->value(key, fallback);
}

void SettingsStore::setValue(const QString& key, const QVariant& v) {
  QMutexLocker lock(&mutex_);
  settings_->setValue(key, v);
  settings_->sync();
  keepPublicMode(settings_->fileName());
}

bool SettingsStore::appOn() { return value(configKey("appOn"), true).toBool(); }
void SettingsStore::setAppOn(bool on) { setValue(configKey("appOn"), on); }
bool SettingsStore::showOn() { return value(configKey("showOn"), true).toBool(); }
void SettingsStore::setShowOn(bool on) { setValue(configKey("showOn"), on); }
bool SettingsStore::checkUpgrade() { return value(configKey("checkUpgrade"), true).toBool(); }
void SettingsStore::setCheckUpgrade(bool on) { setValue(configKey("checkUpgrade"), on); }
QString SettingsStore::ignoreVerNo() { return value(configKey("ignoreVerNo"), QString()).toString(); }
void SettingsStore::setIgnoreVerNo(const QString& verNo) { setValue(configKey("ignoreVerNo"), verNo); }

bool SettingsStore::userGuideDone() {
  return value(configKey("userGuideDone"), QStringLiteral("false")).toString().compare("true", Qt::CaseInsensitive) ==
         0;
}
void SettingsStore::setUserGuideDone(bool done) { setValue(configKey("userGuideDone"), done); }

int SettingsStore::lastCheckDay() { return value(configKey("lc"), 1).toInt(); }
void SettingsStore::setLastCheckDay(int day) { setValue(configKey("lc"), day); }
QString SettingsStore::lang() { return value(configKey("lang"), QString()).toString(); }
void SettingsStore::setLang(const QString& lang) { setValue(configKey("lang"), lang); }

QList<AppEntry> SettingsStore::readArray(const QString& name, const QStringList& keys) {
  QMutexLocker lock(&mutex_);
  QList<AppEntry> list;
  int size = settings_->beginReadArray(name);
  for (int i = 0; i < size; ++i) {
    settings_->setArrayIndex(i);
    AppEntry e;
    for (const QString& k : keys) e.insert(k, settings_->value(k).toString());
    list.append(e);
  }
  settings_->endArray();
  return list;
}

void SettingsStore::writeArray(const QString& name, const QStringList& keys, const QList<AppEntry>& apps) {
  QMutexLocker lock(&mutex_);
  // Entries of a longer earlier list must not survive beyond the new size.
  settings_->remove(name);
  settings_->beginWriteArray(name);
  for (int i = 0; i < apps.size(); ++i) {
    settings_->setArrayIndex(i);
    for (const QString& k : keys) settings_->setValue(k, apps[i].value(k));
  }
  settings_->endArray();
  settings_->sync();
  keepPublicMode(settings_->fileName());
}

QList<AppEntry> SettingsStore::fingerApps(int userIndex, int hand, int finger) {
  return readArray(fingerArray(userIndex, hand, finger), fingerKeys());
}

void SettingsStore::setFingerApps(int userIndex, int hand, int finger, const QList<AppEntry>& apps) {
  writeArray(fingerArray(userIndex, hand, finger), fingerKeys(), apps);
}

QList<AppEntry> SettingsStore::manualApps() { return readArray(QStringLiteral("manualApp"), manualKeys()); }

void SettingsStore::setManualApps(const QList<AppEntry>& apps) {
  writeArray(QStringLiteral("manualApp"), manualKeys(), apps);
}

bool SettingsStore::writeCredLangFile(const QString& code) {
  QFile f(folder_ + QStringLiteral("/Cred/lang/lang.ini"));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
  QByteArray line = QStringLiteral("lang = %1").arg(code).toUtf8();
  bool ok = f.write(line) == line.size();
  f.flush();
  f.close();
  keepPublicMode(f.fileName());
  return ok;
}
