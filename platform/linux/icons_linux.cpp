#include "platform/icons.h"

#include <sys/stat.h>

#include <cctype>

#include "platform/paths.h"

namespace platform {

namespace {

bool isFile(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isImage(const std::string& p) {
  size_t dot = p.rfind('.');
  if (dot == std::string::npos || p.find('/', dot) != std::string::npos) return false;
  std::string ext = p.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "ico" || ext == "png" || ext == "bmp" || ext == "xpm" || ext == "jpg" || ext == "svg";
}

std::string companion(const std::string& file, int index) {
  return index == 0 ? file + ".ico" : file + "." + std::to_string(index) + ".ico";
}

}  // namespace

int iconCount(const std::string& windowsPath) {
  if (windowsPath.empty()) return 0;
  std::string file = linuxPath(windowsPath);
  if (!isFile(file)) return 0;
  if (isImage(file)) return 1;
  int n = 0;
  while (isFile(companion(file, n))) ++n;
  return n;
}

std::string iconFile(const std::string& windowsPath, int index) {
  if (index < 0 || index >= iconCount(windowsPath)) return std::string();
  std::string file = linuxPath(windowsPath);
  return isImage(file) ? file : companion(file, index);
}

}  // namespace platform
