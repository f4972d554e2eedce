// The rule for entries of folders that another account may write (the machine's shared folders,
// docs/security.md): no process follows a symlink, opens a FIFO, device or folder where it expects
// its own file, or writes, truncates, locks or trusts an entry that another account made. Entries
// are opened with O_NOFOLLOW | O_NONBLOCK and checked with fstat (a regular file, the expected
// owner, one link); new ones are made with O_EXCL. A squatted entry is never used: a system
// process moves it aside and makes its own, any other process gets a failure.
//
// And the account's own folder, <machine>/users/<uid>/ (0700, owned by the Linux user that runs
// the account's sessions): its single-instance mutex, its session receivers and its hive live
// there, so no other account can take, hold or replace them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// Who may have made an entry that this process uses.
enum class EntryOwner {
  Self,     // this process's effective user: the system's own objects
  Account,  // the account's folder: the account's Linux user, or the system
  Anyone,   // any account (a lock every account shares): still a regular file of one link
};

// Opens path for flags (O_RDONLY / O_WRONLY / O_RDWR, O_APPEND; O_CREAT: made with mode when
// missing, through O_EXCL), by the rule above. The descriptor is blocking and closed on exec.
// -1 with errno set: ENOENT (missing, no O_CREAT), EPERM (squatted, and this process may not move
// it aside), or what open gave.
int openSharedEntry(const std::string& path, int flags, mode_t mode, EntryOwner owner);

// Reads at most maxBytes of the entry at path, opened by the rule; false when it is missing,
// squatted or longer.
bool readSharedEntry(const std::string& path, EntryOwner owner, size_t maxBytes, std::string* content);

// Renames the entry at path (whatever it is; a link is not followed) to a name beside it that
// tells it was squatted. Only a system process may; true when path is free afterwards.
bool moveAside(const std::string& path);

// The Linux user whose objects this process uses: its own real uid for an ordinary process; for
// the system, the recorded user of the account it acts for (currentUserName()), else its own.
unsigned accountUid();

// <machine>/users/<uid>: the folder of the objects of the account that the Linux user uid runs.
std::string accountFolderOf(unsigned uid);
// That folder of accountUid() with the folder relative below it, made (0700, owned by the
// account's user) when create is set: the system and the administrator make it for any account, an ordinary
// process only finds it. "" with *error when it cannot be made, or is not the account's own
// private folder.
std::string accountPath(const std::string& relative, bool create, std::string* error = nullptr);
// Makes <machine>/users/<uid> (and below it relative) for the account's user (administration).
bool makeAccountFolder(unsigned uid, const std::string& relative = std::string(), std::string* error = nullptr);

// Makes the system's folder path with mode: a squatted entry at that name (another account's
// folder, a link, a file) is moved aside first. False when it cannot be had.
bool makeSystemFolder(const std::string& path, mode_t mode, std::string* error = nullptr);

}  // namespace platform
