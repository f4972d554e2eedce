#include "app/services/multilangbo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/resources/resources.h"
#include "app/services/settingsstore.h"

namespace {
const char* const kLangFolder = ":/lang";

void removeInstalled(QTranslator** translator) {
  if (!*translator) return;
  QCoreApplication::removeTranslator(*translator);
  (*translator)->deleteLater();
  *translator = nullptr;
}
}  // namespace

MultiLangBO* MultiLangBO::instance() {
  static MultiLangBO* object = new MultiLangBO(SettingsStore::instance());
  return object;
}

MultiLangBO::MultiLangBO(SettingsStore* settings) : settings_(settings) {
  initTessalyResources();
  (void)QObject::tr("MyLangName");
}

QString MultiLangBO::systemLanguageFile(QLocale::Country country) {
  switch (country) {
    case QLocale::China:
      return QStringLiteral(":/lang/I18n_cn.qm");
    case QLocale::HongKong:
    case QLocale::Macau:
    case QLocale::Taiwan:
      return QStringLiteral(":/lang/I18n_zh.qm");
    default:
      return QStringLiteral(":/lang/I18n_en.qm");
  }
}

QString MultiLangBO::qtTranslationName(const QString& path) {
  if (path.endsWith(QLatin1String("_en.qm"))) return QString();
  if (path.endsWith(QLatin1String("_zh.qm"))) return QStringLiteral("qtbase_zh_TW");
  return QStringLiteral("qtbase_zh_CN");
}

void MultiLangBO::loadLanguage() {
  QString path = settings_->lang();
  if (path.isEmpty()) {
    loadSystemLanguage();
    return;
  }
  use(path);
}

void MultiLangBO::loadSystemLanguage() { use(systemLanguageFile(QLocale::system().country())); }

void MultiLangBO::use(const QString& path) {
  currentPath_ = path;
  QCoreApplication* app = QCoreApplication::instance();
  removeInstalled(&translator_);
  removeInstalled(&qtTranslator_);
  // Qt's first: the translator installed last is asked first, and the program's texts win.
  const QString qtName = qtTranslationName(path);
  if (!qtName.isEmpty()) {
    qtTranslator_ = new QTranslator(app);
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (qtTranslator_->load(qtName, folder)) {
      QCoreApplication::installTranslator(qtTranslator_);
    } else {
      qDebug() << "Qt's translation not loaded:" << qtName << "in" << folder;
      delete qtTranslator_;
      qtTranslator_ = nullptr;
    }
  }
  translator_ = new QTranslator(app);
  if (path.isEmpty())
    qDebug() << "language: the source texts";
  else if (!translator_->load(path))
    qDebug() << "translation not loaded:" << path;
  else
    qDebug().noquote() << "language:" << path;
  QCoreApplication::installTranslator(translator_);
}

QList<LanguageEntry> MultiLangBO::languageList() {
  QList<LanguageEntry> out;
  QDir dir(QString::fromLatin1(kLangFolder));
  const QStringList names = dir.entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    LanguageEntry e;
    e.path = dir.path() + QLatin1Char('/') + name;
    e.name = languageName(e.path);
    out.append(e);
  }
  return out;
}

QString MultiLangBO::languageName(const QString& path) {
  QTranslator probe;
  QString name;
  if (probe.load(path)) name = probe.translate("QObject", "MyLangName");
  qDebug() << "qmFile:" << path << " lang name:" << name;
  return name;
}
