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
  QFile::setPermissions(
      path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

struct KeyEntry {
  SettingsStore::Key key;
  const char* name;
  QVariant defaultValue;
};

// The plain settings: key, its text in the file, its default. userGuideDone is read as text (the
// word true in any case counts) and written as a bool.
const KeyEntry kKeyTable[] = {
    {SettingsStore::AppOn, "config/appOn", true},
    {SettingsStore::ShowOn, "config/showOn", true},
    {SettingsStore::CheckUpgrade, "config/checkUpgrade", true},
    {SettingsStore::IgnoreVerNo, "config/ignoreVerNo", QString()},
    {SettingsStore::UserGuideDone, "config/userGuideDone", QStringLiteral("false")},
    {SettingsStore::LastCheckDay, "config/lc", 1},
    {SettingsStore::Lang, "config/lang", QString()},
};

const KeyEntry& entry(SettingsStore::Key key) {
  for (const KeyEntry& e : kKeyTable)
    if (e.key == key) return e;
  Q_ASSERT_X(false, "SettingsStore", "a key without a table entry");
  return kKeyTable[0];
}

// The application groups: the arrays of a finger and of the programs added by hand, with the
// keys of one element.
constexpr char kManualArray[] = "manualApp";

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

QString SettingsStore::keyName(Key key) { return QLatin1String(entry(key).name); }

QVariant SettingsStore::keyDefault(Key key) { return entry(key).defaultValue; }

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

QVariant SettingsStore::value(Key key) {
  const KeyEntry& e = entry(key);
  QMutexLocker lock(&mutex_);
  return settings_->value(QLatin1String(e.name), e.defaultValue);
}

void SettingsStore::setValue(Key key, const QVariant& v) {
  QMutexLocker lock(&mutex_);
  settings_->setValue(QLatin1String(entry(key).name), v);
  settings_->sync();
  keepPublicMode(settings_->fileName());
}

bool SettingsStore::appOn() { return value(AppOn).toBool(); }
void SettingsStore::setAppOn(bool on) { setValue(AppOn, on); }
bool SettingsStore::showOn() { return value(ShowOn).toBool(); }
void SettingsStore::setShowOn(bool on) { setValue(ShowOn, on); }
bool SettingsStore::checkUpgrade() { return value(CheckUpgrade).toBool(); }
void SettingsStore::setCheckUpgrade(bool on) { setValue(CheckUpgrade, on); }
QString SettingsStore::ignoreVerNo() { return value(IgnoreVerNo).toString(); }
void SettingsStore::setIgnoreVerNo(const QString& verNo) { setValue(IgnoreVerNo, verNo); }
bool SettingsStore::userGuideDone() {
  return value(UserGuideDone).toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}
void SettingsStore::setUserGuideDone(bool done) { setValue(UserGuideDone, done); }
int SettingsStore::lastCheckDay() { return value(LastCheckDay).toInt(); }
void SettingsStore::setLastCheckDay(int day) { setValue(LastCheckDay, day); }
QString SettingsStore::lang() { return value(Lang).toString(); }
void SettingsStore::setLang(const QString& lang) { setValue(Lang, lang); }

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

QList<AppEntry> SettingsStore::manualApps() { return readArray(QLatin1String(kManualArray), manualKeys()); }

void SettingsStore::setManualApps(const QList<AppEntry>& apps) {
  writeArray(QLatin1String(kManualArray), manualKeys(), apps);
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
