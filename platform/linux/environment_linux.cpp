#include "platform/environment.h"

#include "platform/accounts.h"
#include "platform/inifile.h"
#include "platform/machine.h"
#include "platform/paths.h"

namespace platform {

namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

Variables standardVariables() {
  const std::string windows = specialFolderPath(SpecialFolder::Windows);
  const std::string programFiles = specialFolderPath(SpecialFolder::ProgramFiles);
  const std::string profile = specialFolderPath(SpecialFolder::Profile);
  const std::string drive = windows.substr(0, 2);
  std::string user = currentUserName();
  return {
      {"SystemDrive", drive},
      {"SystemRoot", windows},
      {"windir", windows},
      {"ProgramFiles", programFiles},
      {"ProgramFiles(x86)", specialFolderPath(SpecialFolder::ProgramFilesX86)},
      {"ProgramW6432", programFiles},
      {"CommonProgramFiles", programFiles + "\\Common Files"},
      {"ProgramData", specialFolderPath(SpecialFolder::CommonAppData)},
      {"ALLUSERSPROFILE", specialFolderPath(SpecialFolder::CommonAppData)},
      {"PUBLIC", drive + "\\Users\\Public"},
      {"ComSpec", windows + "\\system32\\cmd.exe"},
      {"USERPROFILE", profile},
      {"HOMEDRIVE", profile.substr(0, 2)},
      {"HOMEPATH", profile.substr(2)},
      {"APPDATA", specialFolderPath(SpecialFolder::AppData)},
      {"LOCALAPPDATA", specialFolderPath(SpecialFolder::LocalAppData)},
      {"USERNAME", user},
  };
}

}  // namespace

Variables machineEnvironment() {
  Variables vars = standardVariables();
  IniFile ini;
  if (!ini.load(machinePath("machine.ini"))) return vars;
  for (const std::string& key : ini.keys("environment")) {
    const std::string value = ini.value("environment", key);
    bool replaced = false;
    for (auto& v : vars)
      if (equalsNoCase(v.first, key)) {
        v.second = value;
        replaced = true;
      }
    if (!replaced) vars.emplace_back(key, value);
  }
  return vars;
}

bool environmentValue(const std::string& name, std::string* value) {
  for (const auto& v : machineEnvironment())
    if (equalsNoCase(v.first, name)) {
      if (value) *value = v.second;
      return true;
    }
  return false;
}

std::string expandEnvironmentStrings(const std::string& text) {
  if (text.find('%') == std::string::npos) return text;
  const Variables vars = machineEnvironment();
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('%', at);
    if (open == std::string::npos) break;
    const size_t close = text.find('%', open + 1);
    if (close == std::string::npos) break;
    out.append(text, at, open - at);
    const std::string name = text.substr(open + 1, close - open - 1);
    const std::pair<std::string, std::string>* found = nullptr;
    for (const auto& v : vars)
      if (!name.empty() && equalsNoCase(v.first, name)) {
        found = &v;
        break;
      }
    if (found) {
      out += found->second;
      at = close + 1;
    } else {
      // Left as it is; its closing "%" may open the next name.
      out.append(text, open, close - open);
      at = close;
    }
  }
  out.append(text, at, std::string::npos);
  return out;
}

}  // namespace platform
