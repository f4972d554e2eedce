// Overwrites, then empties, a string or buffer through which a password passed.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

inline void wipe(std::string* s) {
  volatile char* p = s->empty() ? nullptr : &(*s)[0];
  for (size_t i = 0; i < s->size(); ++i) p[i] = 0;
  s->clear();
}

inline void wipe(std::u16string* s) {
  volatile char16_t* p = s->empty() ? nullptr : &(*s)[0];
  for (size_t i = 0; i < s->size(); ++i) p[i] = 0;
  s->clear();
}

inline void wipe(QString* s) {
  if (!s->isEmpty()) s->fill(QChar(0));
  s->clear();
}

inline void wipe(QByteArray* b) {
  volatile char* p = b->isEmpty() ? nullptr : b->data();
  for (int i = 0; i < b->size(); ++i) p[i] = 0;
  b->clear();
}
