// A machine of its own for one test: a temporary folder made with initMachine(), set as the
// process's machine and exported as TESSALY_MACHINE for the tools the test starts.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class TempMachine {
 public:
  TempMachine();
  ~TempMachine();
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& relative) const { return dir_ + "/" + relative; }

 private:
  std::string dir_;
};

// A fresh temporary folder, removed with its content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& relative) const { return dir_ + "/" + relative; }

 private:
  std::string dir_;
};

// Path of one of our built programs (tessaly-modsim, tessaly-machine, ...).
std::string toolPath(const std::string& name);

// A child process, killed (SIGTERM, then SIGKILL) and reaped when the object goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts program with args; its standard output and error go to logPath when given.
  bool start(const std::string& program, const std::vector<std::string>& args,
             const std::string& logPath = std::string());
  // Sends SIGTERM and waits up to timeoutMs; SIGKILL after that. Returns the exit status.
  int stop(int timeoutMs = 5000);
  // SIGKILL, as a crash would.
  void kill();
  // Waits up to timeoutMs for the child to end by itself; -1 when it is still running.
  int wait(int timeoutMs) const;
  bool running() const;
  int pid() const { return pid_; }

 private:
  // Updated when the child is reaped, also from the const queries.
  mutable int pid_ = -1;
  mutable int status_ = -1;
};

// Runs program with args to its end; returns its exit status, its output in *output. Its standard
// input is empty.
int runTool(const std::string& program, const std::vector<std::string>& args, std::string* output = nullptr,
            int timeoutMs = 60000);
// The same with input on its standard input (a password, as the tools take them).
int runToolWithInput(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                     std::string* output = nullptr, int timeoutMs = 60000);

// Removes a folder tree.
void removeTree(const std::string& dir);

}  // namespace testsupport
