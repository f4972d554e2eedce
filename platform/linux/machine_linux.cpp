#include "platform/machine.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/files.h"
#include "platform/inifile.h"

namespace platform {

namespace {

std::mutex g_dirMutex;
std::string g_dirOverride;

// makeFolders(), and path must then be a folder.
bool makeDirs(const std::string& path, std::string* error) {
  if (!makeFolders(path, error)) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = path + " is not a folder";
    return false;
  }
  return true;
}

const char* const kSubfolders[] = {
    "registry",
    "drive_c",
    "drive_c/Windows",
    "drive_c/Program Files",
    "drive_c/Program Files (x86)",
    "drive_c/Users",
    "devices",
    "devices/usb",
    "devices/disk",
    "devices/drives",
    "devices/com",
    "objects",
    "objects/system",
    "sessions",
    "users",
    "log",
};

}  // namespace

std::string machineDir() {
  {
    std::lock_guard<std::mutex> lock(g_dirMutex);
    if (!g_dirOverride.empty()) return g_dirOverride;
  }
  if (const char* m = std::getenv("TESSALY_MACHINE"); m && *m) return m;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/tessaly/machine";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/tessaly/machine";
}

void setMachineDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_dirMutex);
  g_dirOverride = dir;
}

std::string machinePath(const std::string& relative) {
  std::string dir = machineDir();
  if (relative.empty()) return dir;
  return dir + "/" + relative;
}

bool isMachine(const std::string& dir) {
  struct stat st {};
  return ::stat((dir + "/machine.ini").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool initMachine(const std::string& dir, std::string* error) {
  if (dir.empty()) {
    if (error) *error = "no machine folder given";
    return false;
  }
  if (!makeDirs(dir, error)) return false;
  for (const char* sub : kSubfolders)
    if (!makeDirs(dir + "/" + sub, error)) return false;
  // Shared folders, where every account adds entries of its own: the shared named locks and the
  // logs. The sessions' folder and the accounts' folders (users/<uid>, each the account's own) are
  // the system's; so are its secrets.
  for (const char* sub : {"objects/global", "log"})
    if (!makeFolderWithMode(dir + "/" + sub, kModeSharedFolder, error)) return false;
  for (const char* sub : {"sessions", "users", "objects/system"})
    if (!makeFolderWithMode(dir + "/" + sub, kModePublicFolder, error)) return false;
  if (!makeFolderWithMode(dir + "/secrets", kModePrivateFolder, error)) return false;
  std::string ini = dir + "/machine.ini";
  return withFileLock(ini, [&] {
    IniFile f;
    if (!f.load(ini)) {
      if (error) *error = "cannot read " + ini;
      return false;
    }
    MachineInfo d;
    auto fill = [&](const char* key, const std::string& value) {
      if (!f.has("machine", key)) f.set("machine", key, value);
    };
    fill("computerName", d.computerName);
    fill("sidPrefix", d.sidPrefix);
    fill("defaultLangId", std::to_string(d.defaultLangId));
    fill("ansiCodePage", std::to_string(d.ansiCodePage));
    fill("consoleSessionId", std::to_string(d.consoleSessionId));
    fill("consoleUser", d.consoleUser);
    fill("screenWidth", std::to_string(d.screenWidth));
    fill("screenHeight", std::to_string(d.screenHeight));
    fill("negotiatePackageId", std::to_string(d.negotiatePackageId));
    if (!f.save(ini)) {
      if (error) *error = "cannot write " + ini;
      return false;
    }
    return true;
  });
}

MachineInfo machineInfo() {
  MachineInfo m;
  IniFile f;
  if (!f.load(machinePath("machine.ini"))) return m;
  m.computerName = f.value("machine", "computerName", m.computerName);
  m.sidPrefix = f.value("machine", "sidPrefix", m.sidPrefix);
  m.defaultLangId = f.intValue("machine", "defaultLangId", m.defaultLangId);
  m.ansiCodePage = f.intValue("machine", "ansiCodePage", m.ansiCodePage);
  m.consoleSessionId = f.intValue("machine", "consoleSessionId", m.consoleSessionId);
  m.consoleUser = f.value("machine", "consoleUser", m.consoleUser);
  m.screenWidth = f.intValue("machine", "screenWidth", m.screenWidth);
  m.screenHeight = f.intValue("machine", "screenHeight", m.screenHeight);
  m.negotiatePackageId = static_cast<unsigned>(f.intValue("machine", "negotiatePackageId", 0));
  return m;
}

bool setMachineValue(const std::string& key, const std::string& value) {
  std::string ini = machinePath("machine.ini");
  return withFileLock(ini, [&] {
    IniFile f;
    if (!f.load(ini)) return false;
    f.set("machine", key, value);
    return f.save(ini);
  });
}

}  // namespace platform
