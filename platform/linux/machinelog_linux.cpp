#include "platform/machinelog.h"

#include <sys/stat.h>

#include <fstream>

#include "platform/inifile.h"
#include "platform/machine.h"

namespace platform {

void appendMachineLog(const std::string& name, const std::string& line) {
  std::string dir = machinePath("log");
  ::mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name + ".log";
  withFileLock(path, [&] {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << line << '\n';
  });
}

std::vector<std::string> readMachineLog(const std::string& name) {
  std::vector<std::string> lines;
  std::string path = machinePath("log/" + name + ".log");
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace platform
