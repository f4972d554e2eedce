// MultiLangBO: the language of the desktop program's interface. Installs one translation file
// from the resources (":/lang/I18n_cn.qm", ":/lang/I18n_en.qm", ":/lang/I18n_zh.qm"): the one
// remembered in config/lang, else the one of the system locale's country; beside it Qt's own
// translation of its language (qtbase_zh_CN, qtbase_zh_TW from Qt's translations folder; none for
// English), so that Qt's standard buttons and dialogs speak it too; and lists the available
// translations with each language's own name (its "MyLangName" translation).
#pragma once

#include <QList>
#include <QLocale>
#include <QString>

class QTranslator;
class SettingsStore;

struct LanguageEntry {
  QString name;  // the language's own name ("简体中文", "English", "繁體中文")
  QString path;  // resource path of its translation file
};

class MultiLangBO {
 public:
  // The process-wide object on SettingsStore::instance(), created on first use (no lock).
  static MultiLangBO* instance();
  explicit MultiLangBO(SettingsStore* settings);
  MultiLangBO(const MultiLangBO&) = delete;
  MultiLangBO& operator=(const MultiLangBO&) = delete;

  // Installs the translation of config/lang, or the system's when that is empty. A file that
  // does not load leaves an empty translator installed: the interface shows its source texts.
  void loadLanguage();
  // Installs the translation of the system locale's country; config/lang is not written.
  void loadSystemLanguage();
  // Installs the translation at path ("": the source texts) and Qt's own for its language in
  // place of the ones installed before (the language switch); config/lang is not written.
  void use(const QString& path);
  // The "*.qm" files of ":/lang", sorted by name.
  QList<LanguageEntry> languageList();
  // The "MyLangName" translation of a translation file; "" when it has none.
  QString languageName(const QString& path);

  // China: I18n_cn; Hong Kong, Macau, Taiwan: I18n_zh; any other: I18n_en.
  static QString systemLanguageFile(QLocale::Country country);
  // The name of Qt's translation for a translation file: "qtbase_zh_TW" for I18n_zh, "" for
  // I18n_en (Qt's texts are English), else "qtbase_zh_CN" (the source texts are Simplified Chinese).
  static QString qtTranslationName(const QString& path);

  QString currentPath() const { return currentPath_; }
  QTranslator* translator() const { return translator_; }
  // Qt's own translation installed beside it; nullptr for English or when it is not on the machine.
  QTranslator* qtTranslator() const { return qtTranslator_; }

 private:
  SettingsStore* settings_;
  QString currentPath_;
  QTranslator* translator_ = nullptr;
  QTranslator* qtTranslator_ = nullptr;
};
