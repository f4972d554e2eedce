// Questions about Windows accounts for the desktop program. Names are byte strings in the
// machine's ANSI code page, as the rest of the program keeps them; the password check is UTF-8.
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
// True when the password is the local account's password (an enabled account). Unlike the names
// above, both go as UTF-8, as typed: the ANSI code page cannot hold every character of a password,
// and the database keeps it in UTF-8. The one check of the windows and the enrolment tool.
bool checkWindowsPassword(const std::string& userUtf8, const std::string& passwordUtf8);
// 1 the account's password is empty, 0 it is not, -1 undetermined.
int hasEmptyPassword(const std::string& user);
