// Process snapshots (CreateToolhelp32Snapshot / Process32First / Process32Next), the C runtime's
// command processor (system()) and the owner of a process's image (QueryFullProcessImageName).
//
// The machine's running processes are the real processes of /proc that belong to this machine:
// those whose environment names the same machine folder as ours ($TESSALY_MACHINE, else the
// default machine folder of their $XDG_DATA_HOME / $HOME) and that we may read. So tests on
// machines of their own never see each other's processes. No Qt here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
  uint32_t pid = 0;
  uint32_t parentPid = 0;
  std::string exeFile;    // the executable's file name, without its folder ("saver.scr")
  std::string imagePath;  // the executable's full path as a Windows path
};

// The machine's running processes, in ascending process id order.
std::vector<ProcessEntry> processSnapshot();

// The full Windows path of a running process's executable; "" when it cannot be read.
std::string processImagePath(uint32_t pid);

// system(): runs a Windows command line and waits for it to end; returns its exit code. The
// command processor runs nothing through /bin/sh and knows one command:
//   taskkill [/F] [/T] /PID <n> [/PID <m> ...]   ends the processes (with /T their child
//                                                 processes too; /F at once, else politely)
//                                                 exit 0, or 128 when a process was not found
// Any other command is not recognised: exit 9009, nothing is run. Every command line is recorded
// in the machine's log "commands" (one line: the command line, a tab, "exit=<code>").
int runCommandLine(const std::string& commandLine);

}  // namespace platform
