// shortcut / shortcut-show: makes and prints shell links (.lnk) on the machine, as an
// installation puts them into the Start menu or on the desktop.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shelllink.h"
#include "tools/machine/commands.h"

namespace machinetool {
namespace {

// The Linux file of a link's Windows path. Only a path with its drive names a file of the machine:
// a relative one would be taken from the shell's current folder, so it is refused.
bool linkFile(const char* command, const std::string& windows, std::string* file) {
  const bool drive = windows.size() >= 3 && std::isalpha(static_cast<unsigned char>(windows[0])) && windows[1] == ':' &&
                     (windows[2] == '\\' || windows[2] == '/');
  if (!drive) {
    fail(std::string(command) + ": '" + windows +
             "' is not a full Windows path (give the drive and folder, as C:\\Users\\Public\\Desktop\\x.lnk)",
         2);
    return false;
  }
  *file = platform::linuxPath(windows);
  return true;
}

int runShortcut(const Args& given) {
  Args args = given;
  platform::ShellLink link;
  std::string index;
  takeOption(args, "--args", &link.arguments);
  takeOption(args, "--icon", &link.iconLocation);
  takeOption(args, "--workdir", &link.workingDir);
  if (takeOption(args, "--icon-index", &index)) {
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(index.c_str(), &end, 10);
    if (index.empty() || !end || *end) return fail("shortcut: bad icon index '" + index + "'", 2);
    if (errno == ERANGE || n < INT32_MIN || n > INT32_MAX)
      return fail("shortcut: icon index '" + index + "' is out of range (a 32-bit signed number)", 2);
    link.iconIndex = static_cast<int>(n);
  }
  if (args.size() != 2) return fail("shortcut: give the LINK file and its TARGET (Windows paths)", 2);
  link.path = args[1];
  std::string file, error;
  if (!linkFile("shortcut", args[0], &file)) return 2;
  size_t slash = file.rfind('/');
  if (slash != std::string::npos && !platform::makeFolders(file.substr(0, slash), &error))
    return fail("shortcut: " + error);
  if (!platform::writeShellLink(file, link, &error)) return fail("shortcut: " + error);
  return 0;
}

int runShortcutShow(const Args& given) {
  Args args = given;
  if (args.size() != 1) return fail("shortcut-show: give the LINK file (Windows path)", 2);
  std::string file, bytes, error;
  if (!linkFile("shortcut-show", args[0], &file)) return 2;
  // As the application list reads a link: the reader's bound, and a relative target taken
  // against the link's own folder.
  if (!platform::readBoundedFile(file, platform::kMaxShellLinkBytes, &bytes, &error))
    return fail("shortcut-show: " + error);
  const std::string windows = platform::windowsPath(file);
  const size_t slash = windows.rfind('\\');
  platform::ShellLink link;
  if (!platform::parseShellLink(bytes, &link, &error,
                                slash == std::string::npos ? std::string() : windows.substr(0, slash)))
    return fail("shortcut-show: " + args[0] + " is not a shell link: " + error);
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
