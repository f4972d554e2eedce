// Shell links (IShellLinkW / IPersistFile) and short path names (GetShortPathName).
//
// A shortcut is a real Windows .lnk file; we read and write the part of the format that a
// program shortcut uses: the header (flags, icon index, show command), the link target's
// location block (local base path, ANSI and Unicode) and the string data (name, relative path,
// working folder, arguments, icon location). A target ID list is skipped when present; a link
// that carries its target only there (no location block) reads with an empty path.
//
// Short names: Linux has no 8.3 names, so they are made on demand from the folder's entries by
// the usual rule (see docs/app-list-and-languages.md); linuxPath() finds an entry by its short
// name too. No Qt here.
#pragma once

#include <string>

namespace platform {

struct ShellLink {
  std::string path;          // the target, a Windows path (UTF-8)
  std::string arguments;     // UTF-8
  std::string iconLocation;  // file holding the icon, Windows path (UTF-8); may be empty
  int iconIndex = 0;
  std::string workingDir;   // Windows path (UTF-8)
  std::string description;  // UTF-8
  int showCommand = 1;      // SW_SHOWNORMAL
};

// Reads the .lnk file at linuxFile. False with *error set when it cannot be read or is not a
// shell link (bad header, truncated block).
bool readShellLink(const std::string& linuxFile, ShellLink* link, std::string* error = nullptr);
// The same from the file's bytes.
bool parseShellLink(const std::string& bytes, ShellLink* link, std::string* error = nullptr);
// Writes link as a .lnk file at linuxFile (replaced atomically). False with *error set.
bool writeShellLink(const std::string& linuxFile, const ShellLink& link, std::string* error = nullptr);

// The 8.3 name of the entry name inside the Linux folder dir: name itself when it is a valid
// 8.3 name (any case), else the made one ("Program Files" -> "PROGRA~1").
std::string shortName(const std::string& dir, const std::string& name);
// The entry of dir whose short name is shortText (ignoring case); "" when none.
std::string entryByShortName(const std::string& dir, const std::string& shortText);
// The short form of an existing Windows path ("C:\PROGRA~1\APP\MYPROG~1.EXE"); "" when the path
// does not exist or has no drive letter.
std::string shortPathName(const std::string& windowsPath);

}  // namespace platform
