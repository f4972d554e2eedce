// The translation files app/resources/lang/I18n_{cn,en,zh}.ts: complete in English and
// Traditional Chinese, the same messages in all three, up to date with the sources (the update
// script run into a temporary folder changes nothing), and compiled into the resources.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>

#include "app/resources/resources.h"
#include "tests/i18n/ts_reader.h"

using i18ntest::TsFile;
using i18ntest::TsMessage;

namespace {

std::string describe(const TsMessage& m) { return (m.context + QStringLiteral(" / ") + m.source).toStdString(); }

// The separator 0x1F is not allowed in XML text, so "ab" + "c" and "a" + "bc" stay different keys
// and a key can be split again for a message. Being a set, the result drops duplicates.
QSet<QString> keys(const TsFile& ts) {
  QSet<QString> out;
  for (const TsMessage& m : ts.messages) out << m.context + QLatin1Char('\x1f') + m.source;
  return out;
}

// The %1, %2 ... and {N} markers of a text, in order of appearance.
QStringList markers(const QString& text) {
  QStringList out;
  QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%\\d+|\\{N\\}")).globalMatch(text);
  while (it.hasNext()) out << it.next().captured(0);
  // Sorted because a translation may need another word order: "%2 of %1" and "%1: %2" both give
  // %1, %2. Repeated markers are kept, so using one twice instead of once is a difference.
  out.sort();
  return out;
}

}  // namespace

TEST(TranslationFiles, EveryMessageIsFinishedInEnglishAndTraditionalChinese) {
  for (const char* code : {"en", "zh"}) {
    const TsFile ts = i18ntest::readTs(i18ntest::langFile(code));
    ASSERT_TRUE(ts.error.isEmpty()) << ts.error.toStdString();
    // An empty list would let the loop below pass without checking a single message.
    ASSERT_FALSE(ts.messages.isEmpty()) << code;
    for (const TsMessage& m : ts.messages) {
      EXPECT_TRUE(m.type.isEmpty()) << code << ": " << describe(m) << " is " << m.type.toStdString();
      EXPECT_FALSE(m.translation.trimmed().isEmpty()) << code << ": " << describe(m) << " has no translation";
    }
  }
}

TEST(TranslationFiles, TheThreeFilesHoldTheSameMessagesInTheirLanguages) {
  const TsFile cn = i18ntest::readTs(i18ntest::langFile("cn"));
  const TsFile en = i18ntest::readTs(i18ntest::langFile("en"));
  const TsFile zh = i18ntest::readTs(i18ntest::langFile("zh"));
  ASSERT_TRUE(cn.error.isEmpty() && en.error.isEmpty() && zh.error.isEmpty());
  EXPECT_EQ(cn.language, QStringLiteral("zh_CN"));
  EXPECT_EQ(en.language, QStringLiteral("en_US"));
  EXPECT_EQ(zh.language, QStringLiteral("zh_TW"));
  EXPECT_EQ(keys(cn), keys(en));
  EXPECT_EQ(keys(cn), keys(zh));
  // The set drops repeated keys, the list does not: three messages of which two share context and
  // source give 2 against 3.
  EXPECT_EQ(keys(cn).size(), cn.messages.size()) << "a message is listed twice";
  // The source language: every text is its own translation, but the language's name.
  for (const TsMessage& m : cn.messages) {
    EXPECT_TRUE(m.type.isEmpty()) << describe(m);
    if (m.source != QLatin1String("MyLangName")) EXPECT_EQ(m.translation, m.source) << describe(m);
  }
}

TEST(TranslationFiles, TranslationsKeepTheirPlaceholdersAndLanguage) {
  // Characters that only Simplified Chinese writes so (their Traditional forms differ).
  const QString simplifiedOnly =
      QString::fromUtf8("这们设请录进为码关软开时间数据删择动确认启显语试检测备识别败复该账号级发过帮择纹记须头热");
  for (const char* code : {"en", "zh"}) {
    const TsFile ts = i18ntest::readTs(i18ntest::langFile(code));
    ASSERT_TRUE(ts.error.isEmpty());
    for (const TsMessage& m : ts.messages) {
      // A translation that loses %2 gives the list %1 against %1, %2 and fails, as does one that
      // invents a marker.
      EXPECT_EQ(markers(m.translation), markers(m.source)) << code << ": " << describe(m);
      EXPECT_EQ(m.translation.count(QLatin1Char('\n')), m.source.count(QLatin1Char('\n')))
          << code << ": " << describe(m);
      if (QLatin1String(code) == QLatin1String("en")) {
        EXPECT_FALSE(i18ntest::hasHan(m.translation)) << describe(m) << " -> " << m.translation.toStdString();
      } else {
        // Goes character by character, so a translation with two simplified characters is reported
        // twice.
        for (const QChar c : m.translation)
          EXPECT_FALSE(simplifiedOnly.contains(c)) << describe(m) << " -> " << m.translation.toStdString();
      }
    }
  }
}

TEST(TranslationFiles, TheFilesHoldEveryTextOfTheSources) {
  // The script writes its files here, so the ones in the source tree stay as they are for the
  // comparison. The folder is removed when the test ends.
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  QProcess update;
  // Starts from the present environment, so the script still finds its usual tools, and adds the
  // lupdate this build was set up with.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LUPDATE"), QStringLiteral(TESSALY_LUPDATE));
  update.setProcessEnvironment(env);
  // Puts the error output into the same log, so that warnings are found by the checks below
  // whichever channel they were written to.
  update.setProcessChannelMode(QProcess::MergedChannels);
  update.start(QStringLiteral(TESSALY_SOURCE_DIR "/tools/update-translations.sh"),
               {QStringLiteral("--out"), out.path()});
  // Waits up to two minutes. A script that could not be started gives false here as well.
  ASSERT_TRUE(update.waitForFinished(120000));
  const QString log = QString::fromUtf8(update.readAll());
  ASSERT_EQ(update.exitCode(), 0) << log.toStdString();
  // lupdate reports texts it cannot place in a context of ours.
  EXPECT_FALSE(log.contains(QLatin1String("lacks Q_OBJECT"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QLatin1String("unknown namespace/class"))) << log.toStdString();
  for (const char* code : {"cn", "en", "zh"}) {
    const TsFile kept = i18ntest::readTs(i18ntest::langFile(code));
    const TsFile fresh =
        i18ntest::readTs(out.path() + QStringLiteral("/I18n_") + QLatin1String(code) + QStringLiteral(".ts"));
    ASSERT_TRUE(fresh.error.isEmpty()) << fresh.error.toStdString();
    // Both directions count: f - k holds texts that were added to the sources without updating the
    // files, k - f those that have since left the sources. A changed text appears in both, once as
    // new and once as old.
    const QSet<QString> k = keys(kept), f = keys(fresh);
    for (const QString& key : f - k)
      ADD_FAILURE() << code << ": a text of the sources is missing (run tools/update-translations.sh): "
                    << key.section(QLatin1Char('\x1f'), 0, 0).toStdString() << " / "
                    << key.section(QLatin1Char('\x1f'), 1).toStdString();
    for (const QString& key : k - f)
      ADD_FAILURE() << code << ": a text is no longer in the sources: " << key.toStdString();
  }
}

TEST(TranslationFiles, TheCompiledFilesTranslateEveryMessage) {
  // The :/lang paths lie in the program's resources, which have to be registered before the
  // translator can load from them.
  initTessalyResources();
  for (const char* code : {"cn", "en", "zh"}) {
    const TsFile ts = i18ntest::readTs(i18ntest::langFile(code));
    QTranslator qm;
    ASSERT_TRUE(qm.load(QStringLiteral(":/lang/I18n_") + QLatin1String(code) + QStringLiteral(".qm"))) << code;
    for (const TsMessage& m : ts.messages) {
      // Looks up the context and source as the program would. A message missing from the .qm file
      // gives an empty string, which differs from its translation in the .ts file; this also
      // catches a .qm file built from older texts.
      const QString got = qm.translate(m.context.toUtf8().constData(), m.source.toUtf8().constData());
      EXPECT_EQ(got, m.translation) << code << ": " << describe(m);
    }
  }
}
