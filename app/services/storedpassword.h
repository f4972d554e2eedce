// The stored Windows password of a ComputerUser row (column psw). The desktop program, running as
// its user, seals the password (UTF-8) to the machine; only the credential provider, running as
// the system, opens it. The column then holds the marker of the format's version followed by the
// base64 of the sealed box:
//
//   "$tsb1$" base64(sealed box of the UTF-8 password)
//
// A value without the marker is a password stored in the clear by an earlier installation: it is
// still read (UTF-8 when its bytes are valid UTF-8, else the machine's ANSI code page) and sealed
// on its next write. Header only and free of Qt, so the credential provider includes it as it is.
#pragma once

#include <sodium.h>

#include <stdexcept>
#include <string>

#include "platform/machineseal.h"

namespace tessaly {

inline const char* sealedPasswordMarker() { return "$tsb1$"; }

inline bool isSealedPassword(const std::string& column) {
  return column.compare(0, std::char_traits<char>::length(sealedPasswordMarker()), sealedPasswordMarker()) == 0;
}

// The column text for a password given as UTF-8; false with *error when it cannot be sealed.
inline bool sealPassword(const std::string& utf8, std::string* column, std::string* error = nullptr) {
  std::string box;
  if (!platform::sealToMachine(utf8, &box, error)) return false;
  std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(&text[0], text.size(), reinterpret_cast<const unsigned char*>(box.data()), box.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::char_traits<char>::length(text.c_str()));
  *column = sealedPasswordMarker() + text;
  return true;
}

// The same for the database layers, which store nothing rather than a password in the clear:
// throws std::runtime_error when the password cannot be sealed.
inline std::string sealedPasswordColumn(const std::string& utf8) {
  std::string column, error;
  if (!sealPassword(utf8, &column, &error)) throw std::runtime_error("cannot seal the password: " + error);
  return column;
}

// The UTF-8 password inside a sealed column; false when the column is not sealed, is damaged or
// this process cannot read the machine's private key.
inline bool openSealedPassword(const std::string& column, std::string* utf8) {
  if (!isSealedPassword(column) || sodium_init() < 0) return false;
  const std::string text = column.substr(std::char_traits<char>::length(sealedPasswordMarker()));
  std::string box(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(&box[0]), box.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  box.resize(length);
  return platform::openSealedToMachine(box, utf8);
}

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
inline bool isValidUtf8(const std::string& bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t extra;
    unsigned long cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace tessaly
