// A machine of the test's own for the fingerprint logon: the product installed (the real
// enciphered database), accounts alice and bob with their rows (slots 0 and 1, fingerprint logon
// on, their Windows passwords stored), a module simulator on USB whose identifier the database
// knows, fingers enrolled on the module and their templates stored. The logon host runs as a real
// process; the banner's texts and the synthesized input are read from the machine's logs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/credprov/credprov_fixture.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"

namespace logontest {

extern const char kAlicePw[];
extern const char kBobPw[];

// The English texts of the installed language file (the machine's language is 1033).
namespace en {
extern const char kPrepareDevice[];
extern const char kAskForFingerprint[];
extern const char kLookingFor[];
extern const char kNoUser[];
extern const char kRetryOrAnother[];
extern const char kNewDevice[];
extern const char kNoDevice[];
extern const char kDeviceNoFingerprint[];
std::string helloUser(const std::string& account);
std::string logonComputerUnset(const std::string& account);
}  // namespace en

// Template page of (slot, hand, finger), as the desktop program numbers them.
int templatePage(int slot, int hand, int finger);

class World {
 public:
  World();
  ~World();

  // Starts the simulator and opens it from this process for enrolment; false with why().
  bool start();
  // Alice's right index finger ("alice-index") enrolled on slot 0 and stored, the module
  // recorded and left to the logon host or provider; false with why().
  bool readyAlice();
  // start(), then readyAlice().
  bool startWithAlice() { return start() && readyAlice(); }
  const std::string& why() const { return why_; }

  // Enrols the named finger on the page of (slot, hand, finger) and stores its template for sid
  // (through store, by default straight into the database).
  bool enrol(const std::string& fingerName, int slot, const std::string& sid, int hand, int finger);
  std::function<bool(int page, const std::string& sid, int hand, int finger)> store;
  // The module's identifier becomes the database's.
  bool recordModule();
  void setDeviceUid(const std::string& uid);
  void setFpLoginOn(const std::string& sid, bool on);
  // Closes this process's link, so that only the logon host talks to the module.
  void releaseModule();

  testsupport::InstalledMachine m;
  testsupport::Modsim sim{m.machine, testsupport::ModsimLinks().usb()};
  std::string aliceSid, bobSid;

 private:
  bool open_ = false;
  std::string why_;
};

// A logon host process; its standard output and error go to a file of the machine.
class Host {
 public:
  explicit Host(const World& w, const std::string& name) : log_(w.m.machine.path(name + ".out")) {}
  bool start(const std::vector<std::string>& args);
  // Waits for it to end; its exit status (-1 still running).
  int wait(int timeoutMs = 20000);
  // The process id it was started with (kept after it ended).
  int pid() const { return pid_; }
  bool running() const { return p_.running(); }
  void stop() { p_.stop(); }
  std::vector<std::string> jsonLines() const;
  std::vector<std::string> events(const std::string& name) const;
  std::string outcome() const;
  std::string all() const;

 private:
  std::string log_;
  int pid_ = -1;
  testsupport::ChildProcess p_;
};

// Texts painted on the banner by process pid (0: any), consecutive repeats collapsed.
std::vector<std::string> bannerTexts(int pid = 0);
// Waits until the last text painted by pid is text; true when it came in time.
bool waitForBanner(int pid, const std::string& text, int timeoutMs);
// Waits until pid has painted text at some time.
bool waitForBannerEver(int pid, const std::string& text, int timeoutMs);
// The banner log's lines of pid.
std::vector<std::string> bannerLines(int pid);
// Synthesized input recorded for pid: the lines without their "pid=" and "t=" parts.
std::vector<std::string> inputLines(int pid);
// The same, each with the time it was sent (tickCount64).
struct InputEvent {
  std::string line;
  uint64_t ms = 0;
};
std::vector<InputEvent> inputEvents(int pid);
// Everything in the machine's logs and in the given texts: no password may be in it.
void expectNoPassword(const World& w, const std::string& more = std::string());

}  // namespace logontest
