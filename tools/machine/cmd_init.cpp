#include <iostream>

#include "platform/machine.h"
#include "tools/machine/commands.h"

namespace machinetool {
namespace {

int runInit(const Args& given) {
  Args args = given;
  std::string dir;
  if (!args.empty() && args[0].rfind("--", 0) != 0) {
    dir = args[0];
    args.erase(args.begin());
  } else {
    dir = takeMachineOption(args);
  }
  if (!args.empty()) return fail("init: unexpected argument '" + args[0] + "'", 2);
  std::string error;
  if (!platform::initMachine(dir, &error)) return fail("init: " + error);
  std::cout << dir << "\n";
  return 0;
}

const MachineCommand kInit("init", "[DIR]",
                           "Makes an empty machine folder with default settings (existing files are kept).", runInit);

}  // namespace
}  // namespace machinetool
