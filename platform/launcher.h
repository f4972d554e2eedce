// Starting programs (ShellExecute "open", CreateProcess) without a shell: the program is run
// directly with its arguments, never through /bin/sh, so nothing in a path or an argument is
// interpreted. Every start is recorded in the machine's log "launch" (platform/machinelog.h),
// one line per start, tab-separated fields:
//   pid=<pid>  file=<file as given>  path=<program run>  args=<parameters as given>
// and for a start that failed, "error=<reason>" in place of pid=. No Qt here.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct LaunchResult {
  bool started = false;
  int pid = -1;                   // the started program's process id
  int error = 0;                  // errno of a failed start
  std::string path;               // the program run (Linux path)
  std::vector<std::string> args;  // its arguments, without the program name
};

// Splits a Windows command-line parameter text into arguments by the C runtime's rules: blanks
// and tabs separate arguments outside double quotes; 2n backslashes before a quote give n
// backslashes and the quote opens or closes a quoted part; 2n+1 backslashes before a quote give n
// backslashes and a literal quote; "" inside a quoted part is a literal quote; other backslashes
// are literal.
std::vector<std::string> splitWindowsArguments(const std::string& parameters);

// ShellExecute(no window, "open", file, parameters, no folder, SW_SHOWNORMAL). file is a Windows
// path (mapped with linuxPath(), platform/paths.h) or a Linux path; a bare name is looked up in
// PATH. An executable file is started with the split parameters; a folder or a file that is not
// executable is handed to the opener ($TESSALY_OPENER, else xdg-open) as its only argument. The
// program inherits the current folder and environment and is not waited for: it is detached, so
// it leaves no zombie behind.
LaunchResult shellOpen(const std::string& file, const std::string& parameters);

// Starts program (resolved as for shellOpen, but it must be executable) with these arguments,
// recorded in the log the same way (args= then holds the arguments joined by blanks).
LaunchResult launchProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform
