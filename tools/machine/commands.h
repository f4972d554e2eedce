// tessaly-machine's sub-commands. Each cmd_*.cpp registers its commands with a static
// MachineCommand object; main() dispatches on the first argument.
#pragma once

#include <string>
#include <vector>

namespace machinetool {

using Args = std::vector<std::string>;

struct MachineCommand {
  // usage: the arguments after the name; help: one line.
  MachineCommand(const char* name, const char* usage, const char* help, int (*run)(const Args& args));
  const char* name;
  const char* usage;
  const char* help;
  int (*run)(const Args& args);
};

const std::vector<const MachineCommand*>& commands();

// Prints "tessaly-machine: <message>" to standard error and returns 2 (bad usage) or 1.
int fail(const std::string& message, int code = 1);

// The machine folder the command works on: --machine DIR when given (removed from args),
// else platform::machineDir(). Sets it as the process's machine.
std::string takeMachineOption(Args& args);

// takeMachineOption(), and the folder must be a machine made by init; false with why.
bool selectMachine(Args& args, std::string* error);

// Takes "--name VALUE" out of args; true when it was there.
bool takeOption(Args& args, const std::string& name, std::string* value);
// Takes "--name" out of args; true when it was there.
bool takeFlag(Args& args, const std::string& name);

}  // namespace machinetool
