#include "app/services/accounthelper.h"

#include "platform/accounts.h"
#include "platform/codepage.h"

// The machine's account store keeps UTF-8; the program's byte strings are in the ANSI code page.
namespace {
std::string toUtf8(const std::string& ansi) { return platform::utf16ToUtf8(platform::toWide(ansi)); }
std::string toAnsi(const std::string& utf8) { return platform::toMultiByte(platform::utf8ToUtf16(utf8)); }
}  // namespace

std::string userSidString() { return platform::accountSidString(platform::currentUserName()); }

std::string accountSidString(const std::string& account) { return platform::accountSidString(toUtf8(account)); }

std::string currentUserName() { return toAnsi(platform::currentUserName()); }

std::string consoleSessionUserName() { return toAnsi(platform::consoleSessionUserName()); }

bool checkWindowsPassword(const std::string& userUtf8, const std::string& passwordUtf8) {
  return platform::logonUser(userUtf8, passwordUtf8) == platform::kAccountOk;
}

int hasEmptyPassword(const std::string& user) {
  return platform::hasEmptyPassword(platform::utf16ToUtf8(platform::toWide(user)));
}
