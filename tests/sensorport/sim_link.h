// One simulated module per test and a link to it of the kind the test asks for, plus a recorder
// of the packet trace so a test can see what went over the link.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tracepresenter.h"
#include "sensorport/sensorport.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"

namespace sptest {

constexpr unsigned kAddress = 0xFFFFFFFF;
constexpr int kSimComPort = 3;
constexpr int kSimBaudMultiplier = 6;  // the module's factory baud rate, 57600

inline const char* linkName(int type) {
  return type == SPX_LINK_USB ? "Usb" : type == SPX_LINK_SERIAL ? "Serial" : "UDisk";
}

class SimLink {
 public:
  explicit SimLink(int linkType, bool pace = false) : type(linkType), sim(machine, links(linkType, pace)) {}
  ~SimLink() { close(); }

  // Starts the simulator and opens the link (packet-size code 2: 128-byte serial packets).
  bool open(std::string* why = nullptr) {
    if (!sim.start()) {
      if (why) *why = sim.error();
      return false;
    }
    const int index = type == SPX_LINK_USB ? sim.usbIndex() : type == SPX_LINK_UDISK ? sim.diskIndex() : 0;
    const int rc = SPXOpenDeviceEx(&handle, type, kSimComPort, kSimBaudMultiplier, 2, index);
    if (rc != 0 && why) *why = "open failed";
    return rc == 0;
  }
  void close() {
    if (handle) SPXCloseDeviceEx(handle);
    handle = nullptr;
  }
  bool serial() const { return type == SPX_LINK_SERIAL; }

  // Places a finger and captures it into char buffer `buffer`.
  int press(const std::string& finger, int buffer) {
    if (!sim.ok("place " + finger)) return -100;
    int rc = SPXGetImage(handle, kAddress);
    if (rc == 0) rc = SPXGenChar(handle, kAddress, buffer);
    sim.ok("lift");
    return rc;
  }
  // Two presses merged into a template in buffer 1 and stored at page.
  int enrol(const std::string& finger, int page) {
    int rc = press(finger, 1);
    if (rc == 0) rc = press(finger, 2);
    if (rc == 0) rc = SPXRegModule(handle, kAddress);
    if (rc == 0) rc = SPXStoreChar(handle, kAddress, 1, page);
    return rc;
  }

  int type;
  testsupport::TempMachine machine;
  testsupport::Modsim sim;
  SPXHandle handle = nullptr;

 private:
  static testsupport::ModsimLinks links(int type, bool pace) {
    testsupport::ModsimLinks l;
    if (type == SPX_LINK_USB) l.usb();
    if (type == SPX_LINK_SERIAL) l.serial(kSimComPort);
    if (type == SPX_LINK_UDISK) l.udisk();
    if (pace) l.pace();
    return l;
  }
};

// Keeps every trace window (caption, text) while it lives; switches the trace on as asked.
class TraceLog {
 public:
  struct Window {
    std::string title;  // "iSendData" or "iGetData"
    std::vector<unsigned char> bytes;
  };
  TraceLog(bool send, bool receive) {
    platform::setTracePresenter(
        [this](const std::string&, const std::string& text) { windows.push_back(parse(text)); });
    SPXEnableTestMsg(send, receive);
  }
  ~TraceLog() {
    SPXEnableTestMsg(0, 0);
    platform::setTracePresenter(nullptr);
  }
  void clear() { windows.clear(); }
  // The data packets (id 2 and 8) sent, as their payload sizes.
  std::vector<size_t> sentDataSizes() const {
    std::vector<size_t> sizes;
    for (const Window& w : windows)
      if (w.title == "iSendData" && w.bytes.size() > 9 && (w.bytes[6] == 2 || w.bytes[6] == 8))
        sizes.push_back(w.bytes.size() - 11);
    return sizes;
  }
  std::vector<Window> windows;

 private:
  static Window parse(const std::string& text) {
    Window w;
    const size_t comma = text.find(',');
    w.title = text.substr(0, comma);
    const size_t eol = text.find("\r\n");
    for (size_t i = eol == std::string::npos ? text.size() : eol + 2; i + 2 < text.size() + 1; i += 3)
      w.bytes.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return w;
  }
};

// A test run on each link type given as the parameter, with the link open before it starts.
class LinkTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(link_.open(&why)) << why;
  }
  SimLink link_{GetParam()};
};

// The test name suffix of a link type parameter: "Usb", "Serial", "UDisk".
inline std::string linkParamName(const ::testing::TestParamInfo<int>& info) { return linkName(info.param); }

}  // namespace sptest
