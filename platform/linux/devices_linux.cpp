// Device lists of the machine folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/device.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace platform {

namespace {

const char* listName(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Usb:
      return "devices/usb";
    case DeviceKind::Disk:
      return "devices/disk";
    case DeviceKind::Drive:
      return "devices/drives";
    case DeviceKind::Com:
      return "devices/com";
  }
  return "devices/none";
}

bool isNumber(const std::string& s) {
  return !s.empty() && s.size() < 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool validName(DeviceKind kind, const std::string& name) {
  if (kind == DeviceKind::Drive) return name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]));
  return isNumber(name);
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool readEntry(const std::string& file, const std::string& name, DeviceEntry* out) {
  std::ifstream in(file);
  if (!in) return false;
  DeviceEntry e;
  e.name = name;
  std::string line;
  if (!std::getline(in, line)) return false;
  e.path = trim(line);
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    e.values[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  *out = std::move(e);
  return true;
}

std::string entryText(const std::string& path, const std::map<std::string, std::string>& values) {
  std::string text = path + "\n";
  for (const auto& v : values) text += v.first + "=" + v.second + "\n";
  return text;
}

}  // namespace

std::string DeviceEntry::value(const std::string& key, const std::string& fallback) const {
  auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

std::string deviceListDir(DeviceKind kind) { return machinePath(listName(kind)); }

std::vector<DeviceEntry> listDevices(DeviceKind kind) {
  std::vector<DeviceEntry> out;
  std::string dir = deviceListDir(kind);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* ent = ::readdir(d)) {
    std::string name = ent->d_name;
    if (!validName(kind, name)) continue;
    DeviceEntry e;
    if (readEntry(dir + "/" + name, name, &e)) out.push_back(std::move(e));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [kind](const DeviceEntry& a, const DeviceEntry& b) {
    if (kind == DeviceKind::Drive) return std::toupper(a.name[0]) < std::toupper(b.name[0]);
    return std::stol(a.name) < std::stol(b.name);
  });
  return out;
}

bool findDevice(DeviceKind kind, const std::string& name, DeviceEntry* out) {
  if (!validName(kind, name)) return false;
  return readEntry(deviceListDir(kind) + "/" + name, name, out);
}

bool addDevice(DeviceKind kind, const std::string& name, const std::string& path,
               const std::map<std::string, std::string>& values) {
  if (!validName(kind, name) || path.empty() || path.find('\n') != std::string::npos) return false;
  std::string dir = deviceListDir(kind);
  makeFolders(dir);
  std::string tmp = dir + "/." + name + "." + std::to_string(::getpid()) + ".tmp";
  if (!replaceFile(tmp, entryText(path, values), kModePublicFile)) return false;
  // link() refuses an existing name, so two adders never both get one name.
  bool ok = ::link(tmp.c_str(), (dir + "/" + name).c_str()) == 0;
  ::unlink(tmp.c_str());
  return ok;
}

std::string addDeviceAtFreeNumber(DeviceKind kind, const std::string& path,
                                  const std::map<std::string, std::string>& values, int first) {
  if (kind == DeviceKind::Drive) return std::string();
  for (int n = std::max(first, 0); n < 1000; ++n) {
    std::string name = std::to_string(n);
    if (addDevice(kind, name, path, values)) return name;
    struct stat st;
    if (::stat((deviceListDir(kind) + "/" + name).c_str(), &st) != 0) return std::string();
  }
  return std::string();
}

bool removeDevice(DeviceKind kind, const std::string& name) {
  if (!validName(kind, name)) return false;
  return ::unlink((deviceListDir(kind) + "/" + name).c_str()) == 0;
}

DriveType driveType(char letter) {
  DeviceEntry e;
  std::string name(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  if (!findDevice(DeviceKind::Drive, name, &e)) {
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    if (!findDevice(DeviceKind::Drive, name, &e)) return DriveType::NoRootDir;
  }
  std::string type = e.value("type", "fixed");
  if (type == "removable") return DriveType::Removable;
  if (type == "cdrom") return DriveType::CdRom;
  return DriveType::Fixed;
}

std::string comPortPath(int port) {
  DeviceEntry e;
  if (port < 0 || !findDevice(DeviceKind::Com, std::to_string(port), &e)) return std::string();
  return e.path;
}

}  // namespace platform
