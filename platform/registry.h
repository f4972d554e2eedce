// The machine's registry: one hive file for HKEY_LOCAL_MACHINE under <machine>/registry/ and one
// HKEY_CURRENT_USER hive per account in the account's own folder. Values are typed (string or dword); key and value
// names compare case-insensitively and keep the case they were created with. A write is a locked read-modify-write of
// the hive file with an atomic replace, so two processes writing at once lose nothing. There is one view: the 32- and
// 64-bit views are the same keys (a "Wow6432Node" component is folded away). No Qt here: the credential provider and
// the tools use it as well.
//
// Key paths are relative to the hive, components separated by "\" ("Software\KOVATech\Tessaly_RV");
// empty components are ignored. The value name "" is the key's default value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class RegistryType { None, String, Dword };

// One registry value as read.
struct RegistryValue {
  RegistryType type = RegistryType::None;
  std::string text;    // String: UTF-8
  uint32_t dword = 0;  // Dword
};

class RegistryHive {
 public:
  // HKEY_LOCAL_MACHINE: <machine>/registry/HKLM.reg
  static RegistryHive localMachine();
  // HKEY_CURRENT_USER of currentUserName() (accounts.h): <machine>/users/<uid>/HKCU/<account>.reg,
  // in the folder of the Linux user recorded for the account (sharedfolder.h)
  static RegistryHive currentUser();
  // HKEY_CURRENT_USER of a named account (names compare case-insensitively).
  static RegistryHive user(const std::string& account);
  // "HKEY_LOCAL_MACHINE\Software\X" (also "HKLM\...", "HKEY_CURRENT_USER\...", "HKCU\..."):
  // the hive into *hive and the rest into *keyPath. False for another root.
  static bool parseRootedPath(const std::string& rooted, RegistryHive* hive, std::string* keyPath);

  // The hive file (it may not exist yet: a missing hive is empty).
  const std::string& filePath() const { return file_; }

  // Reading. False when the key or the value is missing or of another type.
  bool keyExists(const std::string& key) const;
  bool read(const std::string& key, const std::string& name, RegistryValue* value) const;
  bool readString(const std::string& key, const std::string& name, std::string* utf8) const;
  bool readString(const std::string& key, const std::string& name, std::u16string* text) const;
  bool readDword(const std::string& key, const std::string& name, uint32_t* value) const;
  // Names with the case they were created with, in creation order.
  std::vector<std::string> subKeys(const std::string& key) const;
  std::vector<std::string> valueNames(const std::string& key) const;

  // Writing: the key and its parents are created as needed. False when the hive file cannot be
  // read or written.
  bool createKey(const std::string& key);
  bool writeString(const std::string& key, const std::string& name, const std::string& utf8);
  bool writeString(const std::string& key, const std::string& name, const std::u16string& text);
  bool writeDword(const std::string& key, const std::string& name, uint32_t value);
  // True when the value is gone afterwards (also when it never existed).
  bool deleteValue(const std::string& key, const std::string& name);
  // Removes the key with all its subkeys and values; true when it is gone afterwards.
  bool deleteKey(const std::string& key);

 private:
  explicit RegistryHive(std::string file) : file_(std::move(file)) {}
  std::string file_;
};

}  // namespace platform
