// Folder and file helpers of the platform layer's own files (machine folder, hives, INI files).
// Every folder and file made here gets the mode it is given, whatever the process's umask.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// Modes of the machine folder's files.
constexpr mode_t kModePublicFile = 0644;   // machine-wide settings: the administrator writes, all read
constexpr mode_t kModePrivateFile = 0600;  // one account's or the system's alone
constexpr mode_t kModePublicFolder = 0755;
constexpr mode_t kModePrivateFolder = 0700;
constexpr mode_t kModeSharedFolder = 01777;  // everyone adds entries, each removes only their own
constexpr mode_t kModeSharedFile = 0666;     // the database, which every account's desktop program writes

// Makes the folder path and its missing parents. The folders it makes get mode (the parents too);
// existing ones are left as they are. False at the first one that cannot be made, with *error
// (when given) "cannot create <folder>: <reason>".
bool makeFolders(const std::string& path, std::string* error = nullptr, mode_t mode = kModePublicFolder);

// Makes the folder when it is missing and gives it mode when this process owns it (a folder of
// another owner is left alone). False when it cannot be made or is not a folder.
bool makeFolderWithMode(const std::string& path, mode_t mode, std::string* error = nullptr);

// Writes content to a temporary file beside path with the given mode, syncs it and renames it
// over path, so that a reader sees the old or the new content, never a part, also after a crash.
// The temporary file is made with O_EXCL and never follows a link; a folder squatting the name is
// moved aside by the system. owner: the Linux user the system makes the file for (the account
// whose folder it is in); -1 keeps the maker's. False, leaving path as it was, when any step fails.
bool replaceFile(const std::string& path, const std::string& content, mode_t mode = kModePublicFile,
                 uid_t owner = static_cast<uid_t>(-1));

// Gives a file written by other means (a copy) the mode and syncs it, before it is renamed into
// place as replaceFile does. False when it cannot be opened (a link is not followed) or either fails.
bool settleFile(const std::string& path, mode_t mode);

// Reads the regular file at path whole when it holds at most maxBytes. False with *error (when
// given) otherwise: a folder, a FIFO or device (never waited on), a file larger than maxBytes, or
// the reason it cannot be read.
bool readBoundedFile(const std::string& path, size_t maxBytes, std::string* content, std::string* error = nullptr);
// Reads the open fd to its end into *content (left alone on failure): 0, EFBIG when it holds more
// than maxBytes (also one that grows while it is read), else the read's errno.
int readBoundedFd(int fd, size_t maxBytes, std::string* content);

}  // namespace platform
