// The machine folder: everything Windows would keep for the machine (registry, accounts,
// named objects, device lists, sessions, logs) lives under one folder.
#pragma once

#include <string>

namespace platform {

// $TESSALY_MACHINE, else $XDG_DATA_HOME/tessaly/machine, else ~/.local/share/tessaly/machine.
// An override set with setMachineDir() wins over all of them.
std::string machineDir();
void setMachineDir(const std::string& dir);

// dir + "/" + relative, for a path inside the machine folder.
std::string machinePath(const std::string& relative);

// Makes the folder layout and a machine.ini with defaults where they are missing.
// Existing files are left as they are. False with *error set when the folder cannot be made.
bool initMachine(const std::string& dir, std::string* error = nullptr);

// True when dir holds a machine.ini.
bool isMachine(const std::string& dir);

// The values of machine.ini (section [machine]); defaults where a key is missing.
struct MachineInfo {
  std::string computerName = "TESSALY-PC";
  std::string sidPrefix = "S-1-5-21-1004336348-1177238915-682003330";
  int defaultLangId = 1033;  // system default language id (2052: simplified Chinese)
  int ansiCodePage = 936;    // ANSI code page of the default locale
  int consoleSessionId = 1;  // the session attached to the console
  std::string consoleUser;   // user logged on to the console session, empty when none
  int screenWidth = 1920;
  int screenHeight = 1080;
  unsigned negotiatePackageId = 0;  // authentication package id of "Negotiate"
};
MachineInfo machineInfo();

// Sets one key of machine.ini's [machine] section (written atomically).
bool setMachineValue(const std::string& key, const std::string& value);

}  // namespace platform
