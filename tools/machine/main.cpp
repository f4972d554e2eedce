// tessaly-machine: makes and administers a machine folder (the stand-in for a Windows PC's
// registry, accounts, installed files, devices and sessions).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform/machine.h"
#include "tools/machine/commands.h"

namespace machinetool {

namespace {
std::vector<const MachineCommand*>& table() {
  static std::vector<const MachineCommand*> t;
  return t;
}
}  // namespace

MachineCommand::MachineCommand(const char* n, const char* u, const char* h, int (*r)(const Args&))
    : name(n), usage(u), help(h), run(r) {
  table().push_back(this);
}

const std::vector<const MachineCommand*>& commands() { return table(); }

int fail(const std::string& message, int code) {
  std::cerr << "tessaly-machine: " << message << "\n";
  return code;
}

bool takeOption(Args& args, const std::string& name, std::string* value) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) {
      if (value) *value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return true;
    }
    if (args[i].rfind(name + "=", 0) == 0) {
      if (value) *value = args[i].substr(name.size() + 1);
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

bool takeFlag(Args& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

bool selectMachine(Args& args, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const bool bare = args[i] == "--machine";
    if (args[i] == "--machine=" || (bare && (i + 1 == args.size() || args[i + 1].empty()))) {
      *error = "--machine needs a folder";
      return false;
    }
  }
  const std::string dir = takeMachineOption(args);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    *error = "no machine folder " + dir + " (tessaly-machine init " + dir + " makes one)";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = dir + " is not a folder";
    return false;
  }
  if (!platform::isMachine(dir)) {
    *error = dir + " is not a machine folder: it has no machine.ini (tessaly-machine init " + dir + " makes one)";
    return false;
  }
  return true;
}

std::string takeMachineOption(Args& args) {
  std::string dir;
  if (takeOption(args, "--machine", &dir)) platform::setMachineDir(dir);
  return platform::machineDir();
}

}  // namespace machinetool

static void printHelp() {
  std::cout << "Usage: tessaly-machine COMMAND [ARGS...] [--machine DIR]\n"
               "Makes and administers a Tessaly machine folder: the stand-in for a Windows PC's\n"
               "registry, accounts, installed files, named objects, devices and sessions.\n"
               "The folder is --machine DIR, else $TESSALY_MACHINE, else\n"
               "$XDG_DATA_HOME/tessaly/machine (~/.local/share/tessaly/machine); every command but\n"
               "init needs a machine folder that init made.\n\nCommands:\n";
  for (const machinetool::MachineCommand* c : machinetool::commands()) {
    std::string head = std::string("  ") + c->name + (c->usage[0] ? " " : "") + c->usage;
    std::cout << head << "\n      " << c->help << "\n";
  }
}

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
    printHelp();
    return argc < 2 ? 2 : 0;
  }
  machinetool::Args args(argv + 2, argv + argc);
  for (const machinetool::MachineCommand* c : machinetool::commands()) {
    if (std::strcmp(c->name, argv[1]) == 0) {
      if (machinetool::takeFlag(args, "--help")) {
        std::cout << "Usage: tessaly-machine " << c->name << " " << c->usage << "\n  " << c->help << "\n";
        return 0;
      }
      // Every command but init works on a machine that init made.
      if (std::strcmp(c->name, "init") != 0) {
        std::string error;
        if (!machinetool::selectMachine(args, &error)) return machinetool::fail(std::string(c->name) + ": " + error, 2);
      }
      return c->run(args);
    }
  }
  return machinetool::fail(std::string("unknown command '") + argv[1] + "' (see --help)", 2);
}
