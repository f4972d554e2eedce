// Shell links (IShellLinkW / IPersistFile) and short path names (GetShortPathName).
//
// A shortcut is a real Windows .lnk file. The reader gives the target GetPath gives, taken from
// the first of these that the link carries: the location block's local path (base path and
// common path suffix); the environment-variable block's target, its %variables% expanded from
// the machine's environment (platform/environment.h); the file-system path the target ID list
// spells; the location block's network path; the relative path, against the link's own folder.
// The icon location is the icon environment block's (expanded) when the link has one, else the
// string data's. Only a regular file of at most kMaxShellLinkBytes is read, opened without
// blocking; the reader never throws. The writer writes the location block and the string data.
//
// Short names: Linux has no 8.3 names, so they are made on demand from the folder's entries by
// the usual rule (see docs/app-list-and-languages.md); linuxPath() finds an entry by its short
// name too. No Qt here.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// No real shortcut comes near this; a larger file is refused unread.
constexpr size_t kMaxShellLinkBytes = 256 * 1024;

struct ShellLink {
  std::string path;          // the target, a Windows path (UTF-8)
  std::string arguments;     // UTF-8
  std::string iconLocation;  // file holding the icon, Windows path (UTF-8); may be empty
  int iconIndex = 0;
  std::string workingDir;    // Windows path (UTF-8)
  std::string description;   // UTF-8
  std::string relativePath;  // the string data's relative path, as stored (read only)
  int showCommand = 1;       // SW_SHOWNORMAL
};

// Reads the .lnk file at linuxFile. False with *error set when it cannot be read or is not a
// shell link (not a regular file, too large, bad header, truncated block).
bool readShellLink(const std::string& linuxFile, ShellLink* link, std::string* error = nullptr);
// The same from the file's bytes; a relative path is taken against linkFolder (the Windows
// folder the link lies in), and gives no target when linkFolder is empty.
bool parseShellLink(const std::string& bytes, ShellLink* link, std::string* error = nullptr,
                    const std::string& linkFolder = std::string());
// Writes link as a .lnk file at linuxFile (replaced atomically). False with *error set.
bool writeShellLink(const std::string& linuxFile, const ShellLink& link, std::string* error = nullptr);

// The 8.3 name of the entry name inside the Linux folder dir: name itself when it is a valid
// 8.3 name (any case), else the made one ("Program Files" -> "PROGRA~1").
std::string shortName(const std::string& dir, const std::string& name);
// The 8.3 rules short names follow: whether name is a short name as it stands, and the parts a
// made one starts from (the upper-case "BASE6" and "EXT", characters outside the rules as "_").
bool isValid83(const std::string& name);
void shortParts(const std::string& name, std::string* base, std::string* ext);
// The entry of dir whose short name is shortText (ignoring case); "" when none.
std::string entryByShortName(const std::string& dir, const std::string& shortText);
// The short form of an existing Windows path ("C:\PROGRA~1\APP\MYPROG~1.EXE"); "" when the path
// does not exist or has no drive letter. A component that is already a valid 8.3 name keeps the
// case it was given in.
std::string shortPathName(const std::string& windowsPath);

// shortPathName for many paths: each folder is listed, and its short names made, once for the
// cache's life (a scan of the Start menu holds one). Not for folders that change meanwhile.
class ShortNameCache {
 public:
  ShortNameCache();
  ~ShortNameCache();
  ShortNameCache(const ShortNameCache&) = delete;
  ShortNameCache& operator=(const ShortNameCache&) = delete;
  std::string shortPathName(const std::string& windowsPath);

 private:
  struct Folders;
  std::unique_ptr<Folders> folders_;
};

}  // namespace platform
