/*
 * Runs the simulator program as a child process and talks to it over a Unix socket in its run
 * folder. start() polls with status commands until the simulator reports itself plugged, and takes
 * the usb and disk indexes from that answer. control() opens a new connection for each command, so
 * no connection is held between calls.
 */
#include "tests/support/modsim_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <sstream>

#include "platform/clock.h"
#include "platform/devicewire.h"

namespace testsupport {

namespace {

// Shared by all Modsim objects in the process, so that two on one machine get separate run
// folders, logs and default state files.
std::atomic<int> g_counter{0};

// Finds the word key=number in a space-separated answer: with key usb, the word usb=2 gives 2. A
// missing key gives -1.
int valueAfter(const std::string& status, const std::string& key) {
  std::istringstream in(status);
  std::string word;
  while (in >> word)
    if (word.compare(0, key.size() + 1, key + "=") == 0) return std::atoi(word.c_str() + key.size() + 1);
  return -1;
}

}  // namespace

Modsim::Modsim(const TempMachine& machine, ModsimLinks links, std::string stateFile)
    : machineDir_(machine.dir()), links_(std::move(links)), stateFile_(std::move(stateFile)) {
  int n = g_counter++;
  std::string tag = "modsim" + std::to_string(n);
  ::mkdir(machine.path("run").c_str(), 0755);
  runDir_ = machine.path("run/" + tag);
  controlPath_ = runDir_ + "/control.sock";
  logFile_ = machine.path(tag + ".log");
  if (stateFile_.empty()) stateFile_ = machine.path(tag + ".state");
}

Modsim::~Modsim() { stop(); }

bool Modsim::start() {
  std::vector<std::string> args{"--machine", machineDir_, "--state",    stateFile_,          "--run-dir",
                                runDir_,     "--control", controlPath_, "--exit-with-parent"};
  if (links_.serialPort) {
    args.push_back("--serial");
    args.push_back(std::to_string(links_.serialPort));
  }
  if (links_.usbLink) args.push_back("--usb");
  if (links_.udiskLink) args.push_back("--udisk");
  if (links_.udiskDrive) {
    args.push_back("--udisk-drive");
    args.push_back(std::string(1, links_.udiskDrive));
  }
  if (links_.paceSerial) args.push_back("--pace");
  args.insert(args.end(), links_.extraArgs.begin(), links_.extraArgs.end());
  if (!child_.start(toolPath("tessaly-modsim"), args, logFile_)) {
    error_ = "cannot start tessaly-modsim";
    return false;
  }
  uint64_t end = platform::tickCount64() + 10000;
  while (platform::tickCount64() < end) {
    if (child_.wait(0) != -1 || child_.pid() <= 0) {  // reaps an ended child
      error_ = "tessaly-modsim ended at start; see " + logFile_;
      return false;
    }
    // Until the simulator listens, control() returns an error text, which does not match below, so
    // the loop tries again until 10 seconds have passed.
    std::string status = control("status");
    if (status.compare(0, 10, "ok plugged") == 0) {
      usbIndex_ = valueAfter(status, "usb");
      diskIndex_ = valueAfter(status, "disk");
      return true;
    }
    platform::sleepMs(10);
  }
  error_ = "tessaly-modsim did not become ready; see " + logFile_;
  return false;
}

void Modsim::stop() {
  if (child_.running()) child_.stop(5000);
}

std::string Modsim::control(const std::string& line) {
  namespace wire = platform::wire;
  int fd = wire::connectUnix(controlPath_);
  if (fd < 0) return "error no answer";
  std::string msg = line + "\n";
  std::string answer;
  if (wire::writeAll(fd, msg.data(), msg.size())) {
    char c;
    while (wire::readAll(fd, &c, 1, 10000) && c != '\n') answer.push_back(c);
  }
  ::close(fd);
  return answer.empty() ? "error no answer" : answer;
}

bool Modsim::giveDevicesTo(unsigned uid) {
  DIR* dir = ::opendir(runDir_.c_str());
  if (!dir) return false;
  bool ok = ::chmod(runDir_.c_str(), 0755) == 0;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // The control socket keeps its owner; only the other entries change hands.
    if (name == "." || name == ".." || runDir_ + "/" + name == controlPath_) continue;
    // lchown stands before && ok, so one failure does not stop the rest from being tried. It
    // changes a link itself, not its target, and -1 leaves the group alone.
    ok = ::lchown((runDir_ + "/" + name).c_str(), uid, static_cast<gid_t>(-1)) == 0 && ok;
  }
  ::closedir(dir);
  return ok;
}

}  // namespace testsupport
