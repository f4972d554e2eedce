#define QT_MESSAGELOGCONTEXT
#include "app/services/multilangbo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QTranslator>

#include "app/resources/resources.h"
#include "app/services/settingsstore.h"

namespace {
const char* const kLangFolder = ":/lang";
}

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

void MultiLangBO::loadLanguage() {
  QString path = settings_->lang();
  if (path.isEmpty()) {
    loadSystemLanguage();
    return;
  }
  install(path);
}

void MultiLangBO::loadSystemLanguage() { install(systemLanguageFile(QLocale::system().country())); }

void MultiLangBO::install(const QString& path) {
  currentPath_ = path;
  QCoreApplication* app = QCoreApplication::instance();
  if (translator_) {
    QCoreApplication::removeTranslator(translator_);
    translator_->deleteLater();
  }
  translator_ = new QTranslator(app);
  if (!translator_->load(path))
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
