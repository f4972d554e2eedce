// The device part of the platform layer: device lists, serial ports over a real pseudo-terminal,
// events, and the endpoint wire format.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/devicewire.h"
#include "platform/event.h"
#include "tests/support/machine_fixture.h"

using namespace platform;
using testsupport::TempMachine;

namespace {

TEST(DeviceLists, EntriesInNumberOrderWithTheirValues) {
  TempMachine machine;
  ASSERT_TRUE(addDevice(DeviceKind::Usb, "10", "/run/ten", {{"owner", "7"}}));
  ASSERT_TRUE(addDevice(DeviceKind::Usb, "2", "/run/two"));
  ASSERT_TRUE(addDevice(DeviceKind::Usb, "1", "/run/one"));
  EXPECT_FALSE(addDevice(DeviceKind::Usb, "2", "/run/other")) << "a name is taken once";
  std::vector<DeviceEntry> list = listDevices(DeviceKind::Usb);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "1");
  EXPECT_EQ(list[1].path, "/run/two");
  EXPECT_EQ(list[2].name, "10");
  EXPECT_EQ(list[2].value("owner"), "7");
  EXPECT_EQ(list[2].value("missing", "x"), "x");

  EXPECT_EQ(addDeviceAtFreeNumber(DeviceKind::Usb, "/run/zero"), "0");
  EXPECT_EQ(addDeviceAtFreeNumber(DeviceKind::Usb, "/run/three"), "3");
  EXPECT_TRUE(removeDevice(DeviceKind::Usb, "2"));
  EXPECT_FALSE(removeDevice(DeviceKind::Usb, "2"));
  EXPECT_EQ(addDeviceAtFreeNumber(DeviceKind::Usb, "/run/again"), "2");
  EXPECT_TRUE(listDevices(DeviceKind::Disk).empty());
}

TEST(DeviceLists, RefusesBadNamesAndPaths) {
  TempMachine machine;
  EXPECT_FALSE(addDevice(DeviceKind::Usb, "../x", "/p"));
  EXPECT_FALSE(addDevice(DeviceKind::Usb, "a", "/p"));
  EXPECT_FALSE(addDevice(DeviceKind::Drive, "EF", "/p"));
  EXPECT_FALSE(addDevice(DeviceKind::Com, "3", ""));
  EXPECT_FALSE(addDevice(DeviceKind::Com, "3", "/p\nkey=value"));
  EXPECT_EQ(comPortPath(3), "");
}

TEST(DeviceLists, DriveTypes) {
  TempMachine machine;
  ASSERT_TRUE(addDevice(DeviceKind::Drive, "E", "/run/e", {{"type", "removable"}}));
  ASSERT_TRUE(addDevice(DeviceKind::Drive, "F", "/run/f", {{"type", "cdrom"}}));
  ASSERT_TRUE(addDevice(DeviceKind::Drive, "G", "/run/g", {{"type", "fixed"}}));
  ASSERT_TRUE(addDevice(DeviceKind::Drive, "H", "/run/h"));
  struct {
    char letter;
    DriveType type;
  } cases[] = {{'E', DriveType::Removable}, {'e', DriveType::Removable}, {'F', DriveType::CdRom},
               {'G', DriveType::Fixed},     {'H', DriveType::Fixed},     {'K', DriveType::NoRootDir}};
  for (const auto& c : cases) EXPECT_EQ(driveType(c.letter), c.type) << c.letter;
  std::vector<DeviceEntry> drives = listDevices(DeviceKind::Drive);
  ASSERT_EQ(drives.size(), 4u);
  EXPECT_EQ(drives[0].name, "E");
}

class Pty {
 public:
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    slave = ::ptsname(master);
    makeRaw(master);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  int master = -1;
  std::string slave;
};

TEST(SerialPort, OpensOnceSetsAnyRateAndMovesBytes) {
  Pty pty;
  std::unique_ptr<SerialPort> port = SerialPort::open(pty.slave);
  ASSERT_NE(port, nullptr);
  std::string error;
  EXPECT_EQ(SerialPort::open(pty.slave, &error), nullptr);
  EXPECT_NE(error.find("in use"), std::string::npos);
  for (unsigned rate : {9600u, 57600u, 76800u, 115200u}) {
    ASSERT_TRUE(port->setLine(rate, 8, 0, 2)) << rate;
    EXPECT_EQ(port->baud(), rate);
    EXPECT_EQ(ttyBaud(pty.master), rate) << "the other side sees the rate";
  }
  EXPECT_FALSE(port->setLine(0, 8, 0, 2));
  EXPECT_FALSE(port->setLine(9600, 9, 0, 2));

  const uint8_t out[] = {0xEF, 0x01, 0x0A, 0x0D, 0x11, 0x13, 0x00};
  size_t moved = 0;
  ASSERT_TRUE(port->write(out, sizeof out, &moved));
  EXPECT_EQ(moved, sizeof out);
  uint8_t in[16] = {};
  ssize_t got = 0;
  for (int i = 0; i < 50 && got < static_cast<ssize_t>(sizeof out); ++i) {
    ssize_t r = ::read(pty.master, in + got, sizeof in - static_cast<size_t>(got));
    if (r > 0) got += r;
  }
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof out));
  EXPECT_EQ(std::memcmp(in, out, sizeof out), 0) << "raw: no byte translated";

  ASSERT_EQ(::write(pty.master, "\x0d\x0a", 2), 2);
  SerialTimeouts t;
  t.readTotalMultiplier = 100;
  port->setTimeouts(t);
  ASSERT_TRUE(port->read(in, 2, &moved));
  EXPECT_EQ(moved, 2u);
  EXPECT_EQ(in[0], 0x0d);
}

TEST(SerialPort, QueuedCountsBytesReceivedAndNotRead) {
  Pty pty;
  std::unique_ptr<SerialPort> port = SerialPort::open(pty.slave);
  ASSERT_NE(port, nullptr);
  SerialTimeouts t;
  t.readTotalMultiplier = 100;
  port->setTimeouts(t);
  EXPECT_EQ(port->queued(), 0u);
  ASSERT_EQ(::write(pty.master, "abcdef", 6), 6);
  // The bytes reach the port's queue shortly after the write; a one-byte read waits for them.
  uint8_t in[8] = {};
  size_t got = 0;
  ASSERT_TRUE(port->read(in, 1, &got));
  ASSERT_EQ(got, 1u);
  EXPECT_EQ(in[0], 'a');
  for (int i = 0; i < 100 && port->queued() < 5; ++i) sleepMs(5);
  EXPECT_EQ(port->queued(), 5u);
  ASSERT_TRUE(port->read(in, 3, &got));
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(port->queued(), 2u);
  EXPECT_TRUE(port->purge());
  EXPECT_EQ(port->queued(), 0u);
}

TEST(SerialPort, ReadTimesOutAndPurgeClears) {
  Pty pty;
  std::unique_ptr<SerialPort> port = SerialPort::open(pty.slave);
  ASSERT_NE(port, nullptr);
  SerialTimeouts t;
  t.readTotalMultiplier = 100;
  port->setTimeouts(t);
  uint8_t b = 0;
  size_t got = 9;
  uint64_t start = tickCount64();
  EXPECT_TRUE(port->read(&b, 1, &got)) << "a time-out is not an error";
  EXPECT_EQ(got, 0u);
  EXPECT_GE(tickCount64() - start, 90u);

  ASSERT_EQ(::write(pty.master, "abc", 3), 3);
  sleepMs(50);
  EXPECT_TRUE(port->purge());
  EXPECT_TRUE(port->read(&b, 1, &got));
  EXPECT_EQ(got, 0u) << "purged input is gone";
  EXPECT_TRUE(port->clearError());
  ::close(pty.master);
  pty.master = -1;
  EXPECT_FALSE(port->clearError()) << "the other side hung up";
}

TEST(ScsiDevice, OpensOnlySocketsAndScsiGenericDevices) {
  testsupport::TempDir dir;
  std::string error;
  EXPECT_EQ(ScsiDevice::open("/dev/null", &error), nullptr);
  EXPECT_NE(error.find("not a SCSI generic device"), std::string::npos) << error;
  std::string file = dir.path("plain");
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644));
  EXPECT_EQ(ScsiDevice::open(file, &error), nullptr);
  EXPECT_NE(error.find("neither"), std::string::npos) << error;
  EXPECT_EQ(ScsiDevice::open(dir.path("missing"), &error), nullptr);
  EXPECT_EQ(UsbEndpoint::open(dir.path("missing") + "\\PIPE01", &error), nullptr);
  EXPECT_NE(error.find("no USB endpoint"), std::string::npos) << error;
}

TEST(Event, ManualAndAutoResetWithTimedWaits) {
  Event manual(true, false);
  uint64_t start = tickCount64();
  EXPECT_EQ(manual.wait(60), WaitResult::TimedOut);
  EXPECT_GE(tickCount64() - start, 55u);
  manual.set();
  EXPECT_EQ(manual.wait(0), WaitResult::Signaled);
  EXPECT_EQ(manual.wait(0), WaitResult::Signaled) << "a manual-reset event stays set";
  manual.reset();
  EXPECT_EQ(manual.wait(0), WaitResult::TimedOut);

  Event automatic(false, true);
  EXPECT_EQ(automatic.wait(0), WaitResult::Signaled);
  EXPECT_EQ(automatic.wait(0), WaitResult::TimedOut) << "an auto-reset event lets one wait through";

  Event later(true, false);
  std::thread setter([&later] {
    sleepMs(30);
    later.set();
  });
  EXPECT_EQ(later.wait(kWaitForever), WaitResult::Signaled);
  setter.join();
}

TEST(EndpointWire, MessagesRoundTripAndGarbageIsRefused) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  wire::Request req;
  req.op = wire::kUsbRead;
  req.a = 2;
  req.arg0 = 512;
  req.arg1 = 8000;
  req.data = {1, 2, 3};
  ASSERT_TRUE(wire::sendRequest(sv[0], req));
  wire::Request got;
  ASSERT_TRUE(wire::receiveRequest(sv[1], &got));
  EXPECT_EQ(got.op, wire::kUsbRead);
  EXPECT_EQ(got.a, 2);
  EXPECT_EQ(got.arg0, 512u);
  EXPECT_EQ(got.arg1, 8000u);
  EXPECT_EQ(got.data, req.data);

  wire::Reply rep;
  rep.status = wire::kTimedOut;
  rep.value = 7;
  rep.data.assign(70000, 0x5A);
  ASSERT_TRUE(wire::sendReply(sv[1], rep));
  wire::Reply back;
  ASSERT_TRUE(wire::receiveReply(sv[0], &back, 2000));
  EXPECT_EQ(back.status, wire::kTimedOut);
  EXPECT_EQ(back.data.size(), 70000u);

  // A header that announces more than any message may carry.
  const uint8_t huge[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  ASSERT_TRUE(wire::writeAll(sv[1], huge, sizeof huge));
  EXPECT_FALSE(wire::receiveReply(sv[0], &back, 2000));
  EXPECT_FALSE(wire::receiveReply(sv[0], &back, 100)) << "nothing more comes: the wait ends";
  ::close(sv[0]);
  ::close(sv[1]);

  EXPECT_EQ(wire::connectUnix(std::string(200, 'x')), -1) << "too long for a socket address";
  EXPECT_EQ(wire::connectUnix("/nonexistent/socket"), -1);
}

}  // namespace
