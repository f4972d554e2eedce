// shortcut / shortcut-show: makes and prints shell links (.lnk) on the machine, as an
// installation puts them into the Start menu or on the desktop.
#include <cstdlib>
#include <iostream>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shelllink.h"
#include "tools/machine/commands.h"

namespace machinetool {
namespace {

int runShortcut(const Args& given) {
  Args args = given;
  platform::ShellLink link;
  std::string index;
  takeOption(args, "--args", &link.arguments);
  takeOption(args, "--icon", &link.iconLocation);
  takeOption(args, "--workdir", &link.workingDir);
  if (takeOption(args, "--icon-index", &index)) {
    char* end = nullptr;
    long n = std::strtol(index.c_str(), &end, 10);
    if (index.empty() || !end || *end) return fail("shortcut: bad icon index '" + index + "'", 2);
    link.iconIndex = static_cast<int>(n);
  }
  if (args.size() != 2) return fail("shortcut: give the LINK file and its TARGET (Windows paths)", 2);
  link.path = args[1];
  std::string file = platform::linuxPath(args[0]);
  std::string error;
  size_t slash = file.rfind('/');
  if (slash != std::string::npos && !platform::makeFolders(file.substr(0, slash), &error))
    return fail("shortcut: " + error);
  if (!platform::writeShellLink(file, link, &error)) return fail("shortcut: " + error);
  return 0;
}

int runShortcutShow(const Args& given) {
  Args args = given;
  if (args.size() != 1) return fail("shortcut-show: give the LINK file (Windows path)", 2);
  platform::ShellLink link;
  std::string error;
  if (!platform::readShellLink(platform::linuxPath(args[0]), &link, &error)) return fail("shortcut-show: " + error);
  std::cout << "path=" << link.path << "\nargs=" << link.arguments << "\nicon=" << link.iconLocation
            << "\niconIndex=" << link.iconIndex << "\nworkdir=" << link.workingDir
            << "\nshort=" << platform::shortPathName(link.path) << "\n";
  return 0;
}

const MachineCommand kShortcut("shortcut", "LINK TARGET [--args A] [--icon FILE] [--icon-index N] [--workdir DIR]",
                               "Makes a shell link (.lnk) LINK to TARGET, both Windows paths.", runShortcut);
const MachineCommand kShortcutShow("shortcut-show", "LINK",
                                   "Prints a shell link's target, arguments, icon and the target's short path.",
                                   runShortcutShow);

}  // namespace
}  // namespace machinetool
