// The machine's environment as Windows programs see it, and ExpandEnvironmentStrings over it.
//
// The standard variables of a Windows machine, derived from the machine's folders and the
// current account (currentUserName(), accounts.h): SystemDrive, SystemRoot, windir,
// ProgramFiles, ProgramFiles(x86), ProgramW6432, CommonProgramFiles, ProgramData,
// ALLUSERSPROFILE, PUBLIC, ComSpec, and for the account USERPROFILE, HOMEDRIVE, HOMEPATH,
// APPDATA, LOCALAPPDATA, USERNAME. machine.ini's section [environment] overrides any of them and
// adds others ("name = value"). Names compare ignoring case. No Qt here.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// The variables in the order above, then machine.ini's additions; values are Windows paths.
std::vector<std::pair<std::string, std::string>> machineEnvironment();
// The value of one variable; false when the machine has none of that name.
bool environmentValue(const std::string& name, std::string* value);
// text with each "%name%" of a known variable replaced by its value; an unknown one, and a "%"
// without its closing partner, stay as they are.
std::string expandEnvironmentStrings(const std::string& text);

}  // namespace platform
