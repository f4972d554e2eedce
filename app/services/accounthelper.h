// Questions about Windows accounts for the desktop program. Names and passwords are byte strings
// in the machine's ANSI code page, as the rest of the program keeps them.
#pragma once

#include <string>

// SID text of the account that runs the process ("S-1-5-21-...-1001"); "" on failure.
std::string userSidString();
// SID text of the named local account; "" when there is none.
std::string accountSidString(const std::string& account);
// Name of the account that runs the process; "" on failure.
std::string currentUserName();
// User of the session attached to the console; "" when none.
std::string consoleSessionUserName();
// True when the password is the local account's password (an enabled account).
bool checkWindowsPassword(const std::string& user, const std::string& password);
// 1 the account's password is empty, 0 it is not, -1 undetermined.
int hasEmptyPassword(const std::string& user);
