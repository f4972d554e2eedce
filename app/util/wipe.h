// Overwrites (platform::SecureZeroMemory), then empties, a string or buffer through which a
// password passed.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

#include "platform/com.h"

inline void wipe(std::string* s) {
  if (!s->empty()) platform::SecureZeroMemory(&(*s)[0], s->size());
  s->clear();
}

inline void wipe(std::u16string* s) {
  if (!s->empty()) platform::SecureZeroMemory(&(*s)[0], s->size() * sizeof(char16_t));
  s->clear();
}

inline void wipe(QString* s) {
  if (!s->isEmpty()) s->fill(QChar(0));
  s->clear();
}

inline void wipe(QByteArray* b) {
  if (!b->isEmpty()) platform::SecureZeroMemory(b->data(), static_cast<size_t>(b->size()));
  b->clear();
}

// The UTF-8 bytes of a typed password; the conversion's own buffer is wiped.
inline std::string passwordUtf8(const QString& typed) {
  QByteArray bytes = typed.toUtf8();
  std::string utf8(bytes.constData(), static_cast<size_t>(bytes.size()));
  wipe(&bytes);
  return utf8;
}
