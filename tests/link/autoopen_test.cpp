// SPXAutoOpen: USB, then UDisk, then serial port 1 at 57600, 115200, 38400, 19200 and 9600 baud.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/device.h"
#include "sensorport/link.h"
#include "sensorport/sensorport.h"
#include "tests/support/modsim_fixture.h"

using namespace sensorport;
using testsupport::Modsim;
using testsupport::ModsimLinks;
using testsupport::TempMachine;

namespace {

constexpr uint32_t kAddress = 0xFFFFFFFF;

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

SPXPassword Password(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  SPXPassword p;
  p.bytes[0] = a;
  p.bytes[1] = b;
  p.bytes[2] = c;
  p.bytes[3] = d;
  return p;
}

TEST(AutoOpen, TakesTheFirstLinkKindPresent) {
  struct Case {
    const char* what;
    ModsimLinks links;
    int type;
  } cases[] = {
      {"all three", ModsimLinks().usb().udisk().serial(1), kLinkUsb},
      {"UDisk and serial", ModsimLinks().udisk().serial(1), kLinkUDisk},
      {"UDisk as a removable drive", ModsimLinks().drive('E'), kLinkUDisk},
      {"serial only", ModsimLinks().serial(1), kLinkSerial},
  };
  for (const Case& c : cases) {
    TempMachine machine;
    Modsim sim(machine, c.links);
    ASSERT_TRUE(sim.start()) << sim.error();
    SPXHandle link = nullptr;
    int type = -1;
    ASSERT_EQ(SPXAutoOpen(&link, &type, kAddress, Password(0, 0, 0, 0), 1), 0) << c.what;
    EXPECT_EQ(type, c.type) << c.what;
    ASSERT_NE(AsLink(link), nullptr);
    EXPECT_EQ(AsLink(link)->packetSize, 128);
    unsigned char pwd[4] = {0, 0, 0, 0};
    EXPECT_EQ(SPXVfyPwd(link, kAddress, pwd), 0) << c.what;
    EXPECT_EQ(SPXCloseDeviceEx(link), 0);
  }
}

TEST(AutoOpen, TriesTheSerialRatesInOrder) {
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().serial(1));
  ASSERT_TRUE(sim.start()) << sim.error();
  ASSERT_TRUE(sim.ok("register 4 2"));  // the module listens at 19200 baud
  SPXHandle link = nullptr;
  int type = -1;
  uint64_t start = platform::tickCount64();
  ASSERT_EQ(SPXAutoOpen(&link, &type, kAddress, Password(0, 0, 0, 0), 1), 0);
  uint64_t took = platform::tickCount64() - start;
  EXPECT_EQ(type, kLinkSerial);
  auto* port = reinterpret_cast<platform::SerialPort*>(AsLink(link)->main);
  EXPECT_EQ(port->baud(), 19200u);
  EXPECT_GE(took, 2900u) << "57600, 115200 and 38400 were each given the password check's wait";
  SPXCloseDeviceEx(link);
}

TEST(AutoOpen, WithoutThePasswordCheckTheFirstOpenPortWins) {
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().serial(1));
  ASSERT_TRUE(sim.start()) << sim.error();
  ASSERT_TRUE(sim.ok("register 4 2"));
  SPXHandle link = nullptr;
  int type = -1;
  ASSERT_EQ(SPXAutoOpen(&link, &type, kAddress, Password(0, 0, 0, 0), 0), 0);
  EXPECT_EQ(type, kLinkSerial);
  EXPECT_EQ(reinterpret_cast<platform::SerialPort*>(AsLink(link)->main)->baud(), 57600u);
  SPXCloseDeviceEx(link);
}

// A silent module on COM1 that notes the line rate of every byte the host sends.
class RateRecorder {
 public:
  RateRecorder() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    platform::makeRaw(master_);
    const char* slave = ::ptsname(master_);
    registered_ = slave && platform::addDevice(platform::DeviceKind::Com, "1", slave);
    thread_ = std::thread([this] {
      uint8_t buffer[256];
      while (!stop_) {
        pollfd pfd{master_, POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0 || (pfd.revents & POLLIN) == 0) continue;
        if (::read(master_, buffer, sizeof buffer) <= 0) continue;
        const unsigned baud = platform::ttyBaud(master_);
        std::lock_guard<std::mutex> lock(mutex_);
        if (rates_.empty() || rates_.back() != baud) rates_.push_back(baud);
      }
    });
  }
  ~RateRecorder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
  }
  bool ready() const { return registered_; }
  std::vector<unsigned> rates() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rates_;
  }

 private:
  int master_ = -1;
  bool registered_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<unsigned> rates_;
  std::thread thread_;
};

TEST(AutoOpen, SerialRatesAreTriedFrom57600DownTo9600) {
  TempMachine machine;
  RateRecorder module;
  ASSERT_TRUE(module.ready());
  SPXHandle link = nullptr;
  int type = -1;
  EXPECT_EQ(SPXAutoOpen(&link, &type, kAddress, Password(0, 0, 0, 0), 1), -1);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(module.rates(), (std::vector<unsigned>{57600, 115200, 38400, 19200, 9600}));
}

TEST(AutoOpen, NothingAnsweringLeavesNothingOpen) {
  {
    TempMachine empty;
    SPXHandle link = nullptr;
    int type = -1;
    EXPECT_EQ(SPXAutoOpen(&link, &type, kAddress, Password(0, 0, 0, 0), 1), -1);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(type, -1);
  }
  // A module that refuses the password on USB and on serial at 57600 and is silent at the rest.
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().usb().serial(1));
  ASSERT_TRUE(sim.start()) << sim.error();
  int before = OpenDescriptors();
  SPXHandle link = nullptr;
  int type = -1;
  EXPECT_EQ(SPXAutoOpen(&link, &type, kAddress, Password(1, 2, 3, 4), 1), -1);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(OpenDescriptors(), before) << "every attempt closed its link";
  SPXHandle again = nullptr;
  EXPECT_EQ(SPXOpenDeviceEx(&again, kLinkSerial, 1, 6, 2, 0), 0) << "COM1 is free again";
  SPXCloseDeviceEx(again);
}

TEST(AutoOpen, ClosesTheLinkItIsGiven) {
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().serial(1));
  ASSERT_TRUE(sim.start()) << sim.error();
  SPXHandle link = nullptr;
  ASSERT_EQ(SPXOpenDeviceEx(&link, kLinkSerial, 1, 6, 2, 0), 0);
  int type = -1;
  // COM1 is held by the link given; it must be closed first or no attempt could open the port.
  ASSERT_EQ(SPXAutoOpen(&link, &type, kAddress, Password(0, 0, 0, 0), 1), 0);
  EXPECT_EQ(type, kLinkSerial);
  SPXCloseDeviceEx(link);
}

}  // namespace
