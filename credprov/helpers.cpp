#include "credprov/helpers.h"

#include <cctype>

#include "app/services/dbkey.h"
#include "credprov/common.h"
#include "platform/accounts.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"

namespace credprov {

std::vector<std::u16string> localUserNames() {
  std::vector<std::u16string> names;
  for (const platform::Account& a : platform::localAccounts()) {
    if (a.name.empty() || a.disabled() || !(a.flags & platform::kAccountNormal)) continue;
    std::u16string name = platform::utf8ToUtf16(a.name);
    if (isInLocalGroup(name)) names.push_back(name);
  }
  return names;
}

bool isInLocalGroup(const std::u16string& account) {
  for (const std::string& group : platform::localGroupsOf(platform::utf16ToUtf8(account))) {
    std::u16string g = platform::utf8ToUtf16(group);
    if (equalsIgnoreCase(g, u"Administrators") || equalsIgnoreCase(g, u"Users") || equalsIgnoreCase(g, u"Power Users"))
      return true;
  }
  return false;
}

bool equalsIgnoreCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char16_t c) -> char16_t { return c < 0x80 ? static_cast<char16_t>(std::tolower(c)) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::u16string toWide(const std::string& bytes) { return platform::toWide(bytes); }
std::string toMultiByte(const std::u16string& text) { return platform::toMultiByte(text); }

std::string systemLanguageCode() {
  switch (platform::GetSystemDefaultLangID()) {
    case 1028:
    case 3076:
      return "zh";
    case 2052:
      return "cn";
    default:
      return "en";
  }
}

std::string consoleSessionUserName() {
  return platform::toMultiByte(platform::utf8ToUtf16(platform::consoleSessionUserName()));
}

std::u16string accountNameOfSid(const std::string& sid) {
  return platform::utf8ToUtf16(platform::accountNameOfSid(sid));
}

std::string accountSidString(const std::string& account) {
  return platform::accountSidString(platform::utf16ToUtf8(platform::toWide(account)));
}

namespace {
std::string productValue(const char* name) {
  std::string value;
  if (!platform::RegistryHive::localMachine().readString(tessaly::productRegistryKey(), name, &value)) value.clear();
  return value;
}
}  // namespace

// Both readers send what they read to the debug output.
std::string installPathValue() {
  std::string value = productValue("installPath");
  debugLogf("Cred: %s", value.c_str());
  return value;
}

std::string dbPathValue() {
  std::string value = productValue("kova_dpath");
  debugLogf("Cred: %s", value.c_str());
  return value;
}

}  // namespace credprov
