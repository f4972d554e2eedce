#include "app/kit/kittranslate.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QVariant>

namespace {
const char kTrContext[] = "tessalyTrContext";
const char kTrSource[] = "tessalyTrSource";
}  // namespace

void setTranslatedText(QObject* object, const char* context, const char* source) {
  if (!object) return;
  object->setProperty(kTrContext, QByteArray(context));
  object->setProperty(kTrSource, QByteArray(source));
  object->setProperty("text", QCoreApplication::translate(context, source));
}

void retranslateText(QObject* object) {
  if (!object) return;
  const QByteArray context = object->property(kTrContext).toByteArray();
  const QByteArray source = object->property(kTrSource).toByteArray();
  if (source.isEmpty()) return;
  object->setProperty("text", QCoreApplication::translate(context.constData(), source.constData()));
}

void clearTranslatedText(QObject* object) {
  if (!object) return;
  object->setProperty(kTrContext, QVariant());
  object->setProperty(kTrSource, QVariant());
  object->setProperty("text", QString());
}
