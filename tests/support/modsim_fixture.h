// A simulated module for one test: tessaly-modsim started on the test's TempMachine with the
// links the test asks for, its state file in a folder of the test, and its control socket.
//
//   testsupport::TempMachine machine;
//   testsupport::Modsim sim(machine, testsupport::ModsimLinks().serial(3).usb());
//   ASSERT_TRUE(sim.start()) << sim.error();
//   EXPECT_EQ(sim.control("unplug"), "ok");
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace testsupport {

struct ModsimLinks {
  int serialPort = 0;  // 0: none
  bool usbLink = false;
  bool udiskLink = false;
  char udiskDrive = 0;
  bool paceSerial = false;
  std::vector<std::string> extraArgs;

  ModsimLinks& serial(int port) {
    serialPort = port;
    return *this;
  }
  ModsimLinks& usb() {
    usbLink = true;
    return *this;
  }
  ModsimLinks& udisk() {
    udiskLink = true;
    return *this;
  }
  // The UDisk endpoint also as a removable drive letter.
  ModsimLinks& drive(char letter) {
    udiskLink = true;
    udiskDrive = letter;
    return *this;
  }
  ModsimLinks& pace() {
    paceSerial = true;
    return *this;
  }
  ModsimLinks& arg(const std::string& a) {
    extraArgs.push_back(a);
    return *this;
  }
};

class Modsim {
 public:
  // stateFile: empty for a fresh one in the machine folder's test area; pass the same path to a
  // second Modsim to restart "the same module".
  Modsim(const TempMachine& machine, ModsimLinks links, std::string stateFile = std::string());
  ~Modsim();
  Modsim(const Modsim&) = delete;
  Modsim& operator=(const Modsim&) = delete;

  // Starts the simulator and waits (up to 10 s) until its device entries are registered.
  bool start();
  void stop();
  // Gives the module's device endpoints to the Linux user uid, as udev gives a seat's devices to
  // the user logged on there: a desktop program of that ordinary user can then open the module.
  bool giveDevicesTo(unsigned uid);
  const std::string& error() const { return error_; }

  // Sends one control line; returns the answer line ("ok ...", "error ..."), or
  // "error no answer" when the simulator does not answer.
  std::string control(const std::string& line);
  bool ok(const std::string& line) { return control(line).compare(0, 2, "ok") == 0; }

  const std::string& stateFile() const { return stateFile_; }
  // The control socket (for tools that drive the finger themselves, such as tessaly-enrol).
  const std::string& controlPath() const { return controlPath_; }
  const std::string& logFile() const { return logFile_; }
  int pid() const { return child_.pid(); }
  // Entries as registered at start ("-1" / 0 when the link is not served).
  int usbIndex() const { return usbIndex_; }
  int diskIndex() const { return diskIndex_; }
  int comPort() const { return links_.serialPort; }

 private:
  std::string machineDir_;
  ModsimLinks links_;
  std::string stateFile_, controlPath_, runDir_, logFile_, error_;
  int usbIndex_ = -1, diskIndex_ = -1;
  ChildProcess child_;
};

// A finger of a simulated user, for tests run once per finger: the hand (0 left, 1 right), the
// finger (1 thumb to 5 little) and the simulator's name of it ("alice-left-index").
struct SimFinger {
  int hand;
  int finger;
  const char* name;
};
inline void PrintTo(const SimFinger& f, std::ostream* os) { *os << f.name; }
// The test's name for it: "Left2", "Right5".
inline std::string simFingerLabel(const SimFinger& f) {
  return std::string(f.hand == 0 ? "Left" : "Right") + std::to_string(f.finger);
}

}  // namespace testsupport
