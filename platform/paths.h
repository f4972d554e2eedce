// Windows paths on the machine folder: drive C: is <machine>/drive_c ("C:\Program Files\X" <->
// <machine>/drive_c/Program Files/X); any other Linux path is on drive Z: ("Z:\tmp\x" <-> /tmp/x).
// Windows compares path components ignoring case, so linuxPath() takes an existing entry whose
// name differs only in case ("\cred\lang" finds "Cred/lang").
#pragma once

#include <string>

namespace platform {

// "C:\Program Files\X" or "C:/Program Files/X" -> "<machine>/drive_c/Program Files/X".
// A path without a drive letter has its "\" turned into "/" and is returned as it is.
std::string linuxPath(const std::string& windowsPath);
// "<machine>/drive_c/Program Files/X" -> "C:\Program Files\X"; other absolute paths -> "Z:\...".
// A relative path has its "/" turned into "\".
std::string windowsPath(const std::string& linuxPath);

// Shell folders (SHGetSpecialFolderPath), as Windows paths; user folders are those of
// currentUserName() (accounts.h).
enum class SpecialFolder {
  Windows,          // C:\Windows
  System,           // C:\Windows\System32
  ProgramFiles,     // C:\Program Files
  ProgramFilesX86,  // C:\Program Files (x86)
  CommonAppData,    // C:\ProgramData
  CommonDesktop,    // C:\Users\Public\Desktop
  CommonPrograms,   // C:\ProgramData\Microsoft\Windows\Start Menu\Programs
  Profile,          // C:\Users\<user>
  AppData,          // C:\Users\<user>\AppData\Roaming
  LocalAppData,     // C:\Users\<user>\AppData\Local
  Desktop,          // C:\Users\<user>\Desktop
  Programs,         // C:\Users\<user>\AppData\Roaming\Microsoft\Windows\Start Menu\Programs
};
std::string specialFolderPath(SpecialFolder folder);
// The same as a Linux path; with create set, the folder and its parents are made.
std::string specialFolderLinuxPath(SpecialFolder folder, bool create = false);

}  // namespace platform
