// tessaly-machine: makes and administers a machine folder (the stand-in for a Windows PC's
// registry, accounts, installed files, devices and sessions).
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
               "$XDG_DATA_HOME/tessaly/machine (~/.local/share/tessaly/machine).\n\nCommands:\n";
  for (const machinetool::MachineCommand* c : machinetool::commands()) {
    std::string head = std::string("  ") + c->name + (c->usage[0] ? " " : "") + c->usage;
    std::cout << head << "\n      " << c->help << "\n";
  }
}

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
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
      return c->run(args);
    }
  }
  return machinetool::fail(std::string("unknown command '") + argv[1] + "' (see --help)", 2);
}
