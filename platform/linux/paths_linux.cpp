#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

#include "platform/accounts.h"
#include "platform/files.h"
#include "platform/inifile.h"
#include "platform/machine.h"
#include "platform/shelllink.h"

namespace platform {

namespace {

bool exists(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// The entry of dir named like name ignoring case; name itself when it exists or nothing matches.
std::string matchCase(const std::string& dir, const std::string& name) {
  if (exists(dir + "/" + name)) return name;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (struct dirent* e = ::readdir(d)) {
    if (equalsNoCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  if (found == name) {
    // An 8.3 short name ("PROGRA~1") stands for the entry it was made from.
    std::string longName = entryByShortName(dir, name);
    if (!longName.empty()) found = longName;
  }
  return found;
}

std::string joinComponents(std::string base, const std::string& rest) {
  std::string comp;
  auto flush = [&] {
    if (comp.empty() || comp == ".") {
      comp.clear();
      return;
    }
    if (comp == "..") {
      size_t slash = base.rfind('/');
      if (slash != std::string::npos && slash > 0) base.erase(slash);
    } else {
      base += "/" + matchCase(base, comp);
    }
    comp.clear();
  };
  for (char c : rest) {
    if (c == '\\' || c == '/')
      flush();
    else
      comp.push_back(c);
  }
  flush();
  return base;
}

}  // namespace

std::string linuxPath(const std::string& win) {
  if (win.size() >= 2 && std::isalpha(static_cast<unsigned char>(win[0])) && win[1] == ':') {
    char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(win[0])));
    std::string rest = win.substr(2);
    if (drive == 'z') {
      std::string p = joinComponents(std::string(), rest);
      return p.empty() ? "/" : p;
    }
    std::string root = machinePath(std::string("drive_") + drive);
    return joinComponents(root, rest);
  }
  std::string out = win;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string windowsPath(const std::string& lin) {
  if (lin.empty() || lin[0] != '/') {
    std::string out = lin;
    for (char& c : out)
      if (c == '/') c = '\\';
    return out;
  }
  std::string machine = machineDir();
  while (machine.size() > 1 && machine.back() == '/') machine.pop_back();
  std::string prefix = machine + "/drive_";
  auto backslashes = [](std::string s) {
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  };
  if (lin.compare(0, prefix.size(), prefix) == 0 && lin.size() > prefix.size() &&
      std::isalpha(static_cast<unsigned char>(lin[prefix.size()])) &&
      (lin.size() == prefix.size() + 1 || lin[prefix.size() + 1] == '/')) {
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(lin[prefix.size()])));
    std::string rest = lin.substr(prefix.size() + 1);
    return std::string(1, drive) + ":" + (rest.empty() ? "\\" : backslashes(rest));
  }
  return "Z:" + backslashes(lin);
}

std::string specialFolderPath(SpecialFolder folder) {
  const std::string user = "C:\\Users\\" + (currentUserName().empty() ? std::string("Default") : currentUserName());
  switch (folder) {
    case SpecialFolder::Windows:
      return "C:\\Windows";
    case SpecialFolder::System:
      return "C:\\Windows\\System32";
    case SpecialFolder::ProgramFiles:
      return "C:\\Program Files";
    case SpecialFolder::ProgramFilesX86:
      return "C:\\Program Files (x86)";
    case SpecialFolder::CommonAppData:
      return "C:\\ProgramData";
    case SpecialFolder::CommonDesktop:
      return "C:\\Users\\Public\\Desktop";
    case SpecialFolder::CommonPrograms:
      return "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
    case SpecialFolder::Profile:
      return user;
    case SpecialFolder::AppData:
      return user + "\\AppData\\Roaming";
    case SpecialFolder::LocalAppData:
      return user + "\\AppData\\Local";
    case SpecialFolder::Desktop:
      return user + "\\Desktop";
    case SpecialFolder::Programs:
      return user + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
  }
  return std::string();
}

std::string specialFolderLinuxPath(SpecialFolder folder, bool create) {
  std::string p = linuxPath(specialFolderPath(folder));
  if (create) makeFolders(p);
  return p;
}

}  // namespace platform
