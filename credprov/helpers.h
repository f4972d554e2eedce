// The provider's own system helpers: the local users that get a tile, the group test behind it,
// code page conversions, the language code of the system, and the product's registry values.
#pragma once

#include <string>
#include <vector>

namespace credprov {

// Enabled local accounts that are members of "Administrators", "Users" or "Power Users", in the
// order the machine lists them.
std::vector<std::u16string> localUserNames();
bool isInLocalGroup(const std::u16string& account);
bool equalsIgnoreCase(const std::u16string& a, const std::u16string& b);

// Between the machine's ANSI code page and UTF-16.
std::u16string toWide(const std::string& bytes);
std::string toMultiByte(const std::u16string& text);

// 1028 or 3076: "zh"; 2052: "cn"; any other: "en".
std::string systemLanguageCode();

// The account helpers in the programs' byte strings (the machine's ANSI code page): the user of
// the console session ("" when nobody is logged on) and the SID text of a named account ("" for
// an unknown name).
std::string consoleSessionUserName();
std::string accountSidString(const std::string& account);
// The name the machine's accounts give the SID ("" when no account has it), in UTF-16.
std::u16string accountNameOfSid(const std::string& sid);

// HKLM "Software\KOVATech\Tessaly_RV" values "installPath" and "kova_dpath" (Windows paths, as
// written); "" when missing.
std::string installPathValue();
std::string dbPathValue();

}  // namespace credprov
