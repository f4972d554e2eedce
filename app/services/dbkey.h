// The database key, shared by the desktop program and the credential provider. It is the
// machine-wide registry value "dbKey" (string) of HKEY_LOCAL_MACHINE\Software\KOVATech\Tessaly_RV;
// when the value is missing or empty the built-in default is used. The keying call is given the
// text followed by one zero byte, that byte included in the length (20 bytes for the default).
// Header only and free of Qt, so the credential provider includes it as it is.
#pragma once

#include <string>

#include "platform/registry.h"

namespace tessaly {

inline const char* productRegistryKey() { return "Software\\KOVATech\\Tessaly_RV"; }
inline const char* dbKeyValueName() { return "dbKey"; }

// The default key, built one character at a time.
inline std::string defaultDbKeyText() {
  std::string k;
  for (char c : {'T', 's', 'y', '#', 'V', 'e', 'l', '0', 'r', 'i', 'n', '!', 'D', 'b', '2', '0', '1', '9', 'K'})
    k.push_back(c);
  return k;
}

// The bytes handed to sqlite3_key: the key text and a terminating zero byte.
inline std::string databaseKeyBytes() {
  std::string text;
  if (!platform::RegistryHive::localMachine().readString(productRegistryKey(), dbKeyValueName(), &text) || text.empty())
    text = defaultDbKeyText();
  text.push_back('\0');
  return text;
}

}  // namespace tessaly
