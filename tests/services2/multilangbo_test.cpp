// The language service on a system whose locale is Taiwan's (taiwan_locale.cpp sets it before main).
#include "app/services/multilangbo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <memory>

#include "app/services/settingsstore.h"
#include "tests/support/machine_fixture.h"

namespace {

QString translated(const char* source) { return QCoreApplication::translate("QObject", source); }

class MultiLangTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_ = std::make_unique<SettingsStore>(QString::fromStdString(program_.dir())); }
  void TearDown() override {
    if (bo_ && bo_->translator()) QCoreApplication::removeTranslator(bo_->translator());
    if (bo_ && bo_->qtTranslator()) QCoreApplication::removeTranslator(bo_->qtTranslator());
  }
  testsupport::TempDir program_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<MultiLangBO> bo_;
};

TEST_F(MultiLangTest, ListsTheThreeTranslationsInNameOrderWithTheirOwnNames) {
  bo_ = std::make_unique<MultiLangBO>(settings_.get());
  QList<LanguageEntry> list = bo_->languageList();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].path, ":/lang/I18n_cn.qm");
  EXPECT_EQ(list[0].name, QStringLiteral("简体中文"));
  EXPECT_EQ(list[1].path, ":/lang/I18n_en.qm");
  EXPECT_EQ(list[1].name, QStringLiteral("English"));
  EXPECT_EQ(list[2].path, ":/lang/I18n_zh.qm");
  EXPECT_EQ(list[2].name, QStringLiteral("繁體中文"));
  // Listing installs nothing.
  EXPECT_EQ(bo_->translator(), nullptr);
  EXPECT_EQ(translated("MyLangName"), "MyLangName");
}

TEST_F(MultiLangTest, LanguageNameOfAFileWithoutOneIsEmpty) {
  bo_ = std::make_unique<MultiLangBO>(settings_.get());
  EXPECT_EQ(bo_->languageName(":/lang/missing.qm"), QString());
  EXPECT_EQ(bo_->languageName(":app.ico"), QString()) << "not a translation file";
}

TEST_F(MultiLangTest, EmptyChoiceFollowsTheLocaleAndWritesNothing) {
  ASSERT_EQ(QLocale::system().country(), QLocale::Taiwan);
  bo_ = std::make_unique<MultiLangBO>(settings_.get());
  bo_->loadLanguage();
  EXPECT_EQ(bo_->currentPath(), ":/lang/I18n_zh.qm");
  EXPECT_EQ(translated("MyLangName"), QStringLiteral("繁體中文"));
  EXPECT_EQ(translated("数据恢复"), QStringLiteral("資料恢復"));
  EXPECT_EQ(settings_->lang(), QString());
  settings_->sync();
  EXPECT_FALSE(QFile::exists(settings_->filePath())) << "config/lang stays unwritten";
}

TEST_F(MultiLangTest, ChosenFileWinsOverTheLocaleAndASwitchReplacesTheTranslator) {
  settings_->setLang(":/lang/I18n_en.qm");
  bo_ = std::make_unique<MultiLangBO>(settings_.get());
  bo_->loadLanguage();
  EXPECT_EQ(bo_->currentPath(), ":/lang/I18n_en.qm");
  EXPECT_EQ(translated("MyLangName"), "English");
  EXPECT_EQ(translated("您有旧版本的数据可以恢复，需要恢复吗？"),
            "There is data of an earlier version that can be restored. Do you want to restore it?");
  QTranslator* first = bo_->translator();

  settings_->setLang(":/lang/I18n_cn.qm");
  bo_->loadLanguage();
  EXPECT_NE(bo_->translator(), first);
  EXPECT_EQ(translated("MyLangName"), QStringLiteral("简体中文")) << "only the newest translator is installed";
}

TEST_F(MultiLangTest, MissingChosenFileShowsTheSourceTexts) {
  settings_->setLang(":/lang/I18n_en.qm");
  bo_ = std::make_unique<MultiLangBO>(settings_.get());
  bo_->loadLanguage();
  ASSERT_EQ(translated("MyLangName"), "English");
  settings_->setLang(":/lang/I18n_xx.qm");
  bo_->loadLanguage();
  EXPECT_EQ(bo_->currentPath(), ":/lang/I18n_xx.qm");
  ASSERT_NE(bo_->translator(), nullptr) << "an empty translator is installed";
  EXPECT_TRUE(bo_->translator()->isEmpty());
  EXPECT_EQ(translated("MyLangName"), "MyLangName");
  EXPECT_EQ(translated("数据恢复"), QStringLiteral("数据恢复"));
}

TEST_F(MultiLangTest, QtsOwnTranslationGoesWithTheChosenLanguageAndASwitchSwapsIt) {
  bo_ = std::make_unique<MultiLangBO>(settings_.get());
  const struct {
    const char* path;
    const char* open;  // Qt's "Open" button
    const char* name;  // the program's own text
  } cases[] = {{":/lang/I18n_cn.qm", "打开", "简体中文"},
               {":/lang/I18n_en.qm", "Open", "English"},
               {":/lang/I18n_zh.qm", "開啟", "繁體中文"},
               {":/lang/I18n_cn.qm", "打开", "简体中文"}};
  for (const auto& c : cases) {
    settings_->setLang(c.path);
    bo_->loadLanguage();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Open"), QString::fromUtf8(c.open)) << c.path;
    EXPECT_EQ(translated("MyLangName"), QString::fromUtf8(c.name)) << c.path;
  }
  // No file: the source texts, which are Simplified Chinese.
  bo_->use(QString());
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Open"), QStringLiteral("打开"));
  EXPECT_EQ(translated("MyLangName"), "MyLangName");
}

TEST(MultiLangCountry, EachCountryItsFile) {
  struct Case {
    QLocale::Country country;
    const char* file;
  } cases[] = {
      {QLocale::China, ":/lang/I18n_cn.qm"},        {QLocale::HongKong, ":/lang/I18n_zh.qm"},
      {QLocale::Macau, ":/lang/I18n_zh.qm"},        {QLocale::Taiwan, ":/lang/I18n_zh.qm"},
      {QLocale::UnitedStates, ":/lang/I18n_en.qm"}, {QLocale::Singapore, ":/lang/I18n_en.qm"},
      {QLocale::AnyCountry, ":/lang/I18n_en.qm"},
  };
  for (const Case& c : cases) EXPECT_EQ(MultiLangBO::systemLanguageFile(c.country), c.file) << c.country;
  EXPECT_EQ(static_cast<int>(QLocale::China), 44);
  EXPECT_EQ(static_cast<int>(QLocale::Taiwan), 208);
}

}  // namespace
