// Reads the messages of a Qt Linguist .ts file.
#pragma once

#include <QFile>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QXmlStreamReader>

namespace i18ntest {

struct TsMessage {
  QString context;
  QString source;
  QString translation;
  QString type;  // "" when finished, else "unfinished", "obsolete", "vanished"
};

// Check error before using messages: after an XML error partway through, the list still holds the
// messages read up to that point.
struct TsFile {
  QString language;
  QList<TsMessage> messages;
  QString error;  // not empty when the file could not be read
};

inline TsFile readTs(const QString& path) {
  TsFile out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    out.error = QStringLiteral("cannot open ") + path;
    return out;
  }
  QXmlStreamReader xml(&f);
  QString context;
  TsMessage current;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const QStringRef name = xml.name();
    if (name == QLatin1String("TS")) {
      out.language = xml.attributes().value(QLatin1String("language")).toString();
    } else if (name == QLatin1String("context")) {
      context.clear();
    } else if (name == QLatin1String("name")) {
      // The name stands before the messages of its context and is copied into each of them.
      context = xml.readElementText();
    } else if (name == QLatin1String("message")) {
      // Starts from an empty message, so nothing of the previous one is carried over.
      current = TsMessage();
      current.context = context;
    } else if (name == QLatin1String("source")) {
      current.source = xml.readElementText();
    } else if (name == QLatin1String("translation")) {
      // Must come before the text is read, since readElementText moves the reader on to the end
      // tag, where the attributes are gone.
      current.type = xml.attributes().value(QLatin1String("type")).toString();
      // Child elements are taken in as text; by default they would raise an error.
      current.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      // The translation completes a message, so one without that element is not listed.
      out.messages << current;
    }
  }
  if (xml.hasError()) out.error = path + QStringLiteral(": ") + xml.errorString();
  return out;
}

// (context, source) -> translation of the finished messages.
inline QMap<QPair<QString, QString>, QString> finished(const TsFile& ts) {
  QMap<QPair<QString, QString>, QString> map;
  for (const TsMessage& m : ts.messages)
    if (m.type.isEmpty()) map.insert(qMakePair(m.context, m.source), m.translation);
  return map;
}

inline QString langFile(const char* code) {
  return QStringLiteral(TESSALY_SOURCE_DIR "/app/resources/lang/I18n_") + QLatin1String(code) + QStringLiteral(".ts");
}

// Works on UTF-16 units from 0x3400 to 0x9FFF. Full-width punctuation such as "，" (0xFF0C) does
// not count, and an empty text gives false.
inline bool hasHan(const QString& s) {
  for (const QChar c : s)
    if (c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF) return true;
  return false;
}

}  // namespace i18ntest
