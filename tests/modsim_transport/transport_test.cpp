// tessaly-modsim over its real pseudo-terminal and sockets.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/device.h"
#include "tests/support/modsim_fixture.h"

using namespace platform;
using testsupport::Modsim;
using testsupport::ModsimLinks;
using testsupport::TempMachine;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Packet(uint32_t address, uint8_t id, const Bytes& payload) {
  Bytes p{0xEF,
          0x01,
          uint8_t(address >> 24),
          uint8_t(address >> 16),
          uint8_t(address >> 8),
          uint8_t(address),
          id,
          uint8_t((payload.size() + 2) >> 8),
          uint8_t((payload.size() + 2) & 0xFF)};
  p.insert(p.end(), payload.begin(), payload.end());
  unsigned sum = 0;
  for (size_t i = 6; i < p.size(); ++i) sum += p[i];
  p.push_back(uint8_t((sum >> 8) & 0xFF));
  p.push_back(uint8_t(sum & 0xFF));
  return p;
}

const Bytes kVerify = Packet(0xFFFFFFFF, 1, {0x13, 0, 0, 0, 0});
const Bytes kVerifyWrong = Packet(0xFFFFFFFF, 1, {0x13, 1, 2, 3, 4});

// The acknowledge of the module at address 0xFFFFFFFF with this code.
Bytes Ack(uint8_t code) { return Packet(0xFFFFFFFF, 7, {code}); }

std::unique_ptr<SerialPort> OpenCom(int port, unsigned baud) {
  std::unique_ptr<SerialPort> p = SerialPort::open(comPortPath(port));
  if (!p || !p->setLine(baud, 8, 0, 2)) return nullptr;
  SerialTimeouts t;
  t.readTotalMultiplier = 100;
  p->setTimeouts(t);
  p->purge();
  return p;
}

void Write(SerialPort& port, const Bytes& b) {
  size_t n = 0;
  ASSERT_TRUE(port.write(b.data(), b.size(), &n));
  ASSERT_EQ(n, b.size());
}

// Reads until n bytes came or waitMs passed.
Bytes Read(SerialPort& port, size_t n, unsigned waitMs) {
  Bytes out;
  uint64_t end = tickCount64() + waitMs;
  while (out.size() < n && tickCount64() < end) {
    uint8_t b;
    size_t got = 0;
    if (port.read(&b, 1, &got) && got == 1) out.push_back(b);
  }
  return out;
}

TEST(ModsimCommandLine, HelpAndBadArguments) {
  TempMachine machine;
  std::string out;
  EXPECT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-modsim"), {"--help"}, &out), 0);
  for (const char* word : {"--serial N", "--usb", "--udisk", "unplug", "corrupt-next", "stall-next", "status"})
    EXPECT_NE(out.find(word), std::string::npos) << word;
  struct {
    std::vector<std::string> args;
    const char* says;
  } bad[] = {{{}, "no link"},
             {{"--serial", "x"}, "port number"},
             {{"--serial"}, "needs a value"},
             {{"--usb", "--delay", "-5"}, "milliseconds"},
             {{"--udisk-drive", "1"}, "L or L:TYPE"},
             {{"--usb", "--bogus"}, "unknown argument"}};
  for (const auto& b : bad) {
    EXPECT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-modsim"), b.args, &out), 2) << b.says;
    EXPECT_NE(out.find(b.says), std::string::npos) << out;
  }
  TempMachine other;
  std::string notMachine = other.path("nothing-here");
  EXPECT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-modsim"), {"--usb", "--machine", notMachine}, &out), 2);
  EXPECT_NE(out.find("not a machine folder"), std::string::npos);
}

TEST(ModsimSerial, CutsTheByteStreamIntoPackets) {
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().serial(4));
  ASSERT_TRUE(sim.start()) << sim.error();
  std::unique_ptr<SerialPort> port = OpenCom(4, 57600);
  ASSERT_NE(port, nullptr);

  // Noise, then a packet in two pieces with a pause between them.
  Bytes first{0x00, 0xEF, 0x13};
  first.insert(first.end(), kVerify.begin(), kVerify.begin() + 5);
  Write(*port, first);
  sleepMs(50);
  Write(*port, Bytes(kVerify.begin() + 5, kVerify.end()));
  EXPECT_EQ(Read(*port, 12, 1000), Ack(0));

  // Two packets in one write: two answers, in order.
  Bytes both = kVerifyWrong;
  both.insert(both.end(), kVerify.begin(), kVerify.end());
  Write(*port, both);
  Bytes answers = Ack(0x13);
  Bytes ok = Ack(0);
  answers.insert(answers.end(), ok.begin(), ok.end());
  EXPECT_EQ(Read(*port, 24, 1000), answers);
}

TEST(ModsimSerial, BadPacketsAndOtherAddresses) {
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().serial(4));
  ASSERT_TRUE(sim.start()) << sim.error();
  std::unique_ptr<SerialPort> port = OpenCom(4, 57600);
  ASSERT_NE(port, nullptr);
  Bytes badSum = kVerify;
  badSum.back() ^= 0x40;
  Write(*port, badSum);
  EXPECT_EQ(Read(*port, 12, 1000), Ack(0x01)) << "a bad sum is answered with code 1";
  Write(*port, Packet(0x12345678, 1, {0x13, 0, 0, 0, 0}));
  EXPECT_TRUE(Read(*port, 1, 400).empty()) << "a packet for another address is not answered";
  Write(*port, Packet(0x12345678, 1, {0x13, 0, 0}));
  Write(*port, Packet(0xFFFFFFFF, 1, {0x13, 0, 0}));
  EXPECT_EQ(Read(*port, 12, 1000), Ack(0x01)) << "a short password is a bad packet";
  Write(*port, Packet(0xFFFFFFFF, 1, {0x7F}));
  EXPECT_EQ(Read(*port, 12, 1000), Ack(0x01)) << "an unknown command";
}

TEST(ModsimSerial, AnswersOnlyAtTheModulesBaudRate) {
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().serial(4));
  ASSERT_TRUE(sim.start()) << sim.error();
  std::unique_ptr<SerialPort> port = OpenCom(4, 115200);
  ASSERT_NE(port, nullptr);
  Write(*port, kVerify);
  EXPECT_TRUE(Read(*port, 1, 400).empty());
  ASSERT_TRUE(sim.ok("register 4 12"));
  Write(*port, kVerify);
  EXPECT_EQ(Read(*port, 12, 1000), Ack(0));
  EXPECT_NE(sim.control("status").find("baud=115200"), std::string::npos);
}

TEST(ModsimSerial, PacingTakesTheWireTime) {
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().serial(4).pace());
  ASSERT_TRUE(sim.start()) << sim.error();
  ASSERT_TRUE(sim.ok("register 4 1"));
  std::unique_ptr<SerialPort> port = OpenCom(4, 9600);
  ASSERT_NE(port, nullptr);
  uint64_t start = tickCount64();
  Write(*port, kVerify);
  EXPECT_EQ(Read(*port, 12, 2000), Ack(0));
  // 16 bytes in and 12 out at 11 bits a byte and 9600 baud: 32 ms.
  EXPECT_GE(tickCount64() - start, 30u);
}

TEST(ModsimState, KeepsTheModuleAcrossRestartsAndSurvivesADamagedFile) {
  TempMachine machine;
  std::string state = machine.path("module.state");
  {
    Modsim sim(machine, ModsimLinks().usb(), state);
    ASSERT_TRUE(sim.start()) << sim.error();
    ASSERT_TRUE(sim.ok("register 4 12"));
    ASSERT_TRUE(sim.ok("register 6 3"));
    EXPECT_EQ(sim.control("register 6 4").compare(0, 5, "error"), 0);
    EXPECT_EQ(sim.control("register 4 x").compare(0, 5, "error"), 0);
  }
  {
    Modsim sim(machine, ModsimLinks().usb(), state);
    ASSERT_TRUE(sim.start()) << sim.error();
    std::string status = sim.control("status");
    EXPECT_NE(status.find("baud=115200"), std::string::npos) << status;
    EXPECT_NE(status.find("packet=256"), std::string::npos) << status;
    EXPECT_NE(status.find("uid=TSIM-0001"), std::string::npos) << status;
  }
  {
    std::ofstream damage(state, std::ios::binary | std::ios::trunc);
    const char truncated[] = "TSMODSIM1\n\0\x05pa";  // a record cut short
    damage.write(truncated, sizeof truncated - 1);
  }
  Modsim sim(machine, ModsimLinks().usb(), state);
  ASSERT_TRUE(sim.start()) << sim.error();
  EXPECT_NE(sim.control("status").find("baud=57600"), std::string::npos) << "factory state";
  std::ifstream log(sim.logFile());
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("damaged"), std::string::npos) << text;
}

TEST(ModsimUsb, ReadsBlockUntilTheModuleAnswersAndTakeOneUnit) {
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().usb());
  ASSERT_TRUE(sim.start()) << sim.error();
  std::vector<DeviceEntry> usb = listDevices(DeviceKind::Usb);
  ASSERT_EQ(usb.size(), 1u);
  auto device = UsbEndpoint::open(usb[0].path);
  auto out = UsbEndpoint::open(usb[0].path + "\\PIPE01");
  auto in = UsbEndpoint::open(usb[0].path + "\\PIPE00");
  ASSERT_TRUE(device && out && in);
  uint8_t control[74] = {};
  uint8_t reply[10];
  size_t n = 0;
  EXPECT_TRUE(device->control(0x222014, control, sizeof control, reply, sizeof reply, &n));
  EXPECT_EQ(n, 10u);

  uint8_t buf[64];
  uint64_t start = tickCount64();
  EXPECT_FALSE(in->read(buf, sizeof buf, &n, 300)) << "nothing to read: the wait ends";
  EXPECT_GE(tickCount64() - start, 290u);

  ASSERT_TRUE(sim.ok("delay 250"));
  ASSERT_TRUE(out->write(kVerify.data(), kVerify.size(), &n));
  EXPECT_EQ(n, kVerify.size());
  start = tickCount64();
  ASSERT_TRUE(in->read(buf, 5, &n, 3000));
  EXPECT_GE(tickCount64() - start, 200u) << "the read waited for the answer";
  EXPECT_EQ(n, 5u);
  ASSERT_TRUE(in->read(buf + 5, sizeof buf, &n, 1000));
  EXPECT_EQ(n, 7u) << "the rest of the unit, no more";
  EXPECT_EQ(Bytes(buf, buf + 12), Ack(0));

  EXPECT_FALSE(out->read(buf, 8, &n, 100)) << "the OUT pipe does not read";
  ASSERT_TRUE(sim.ok("unplug"));
  EXPECT_FALSE(device->control(0x222014, control, sizeof control, reply, sizeof reply, &n));
  EXPECT_FALSE(out->write(kVerify.data(), kVerify.size(), &n));
  EXPECT_EQ(UsbEndpoint::open(usb[0].path), nullptr) << "a pulled module refuses new opens";
  ASSERT_TRUE(sim.ok("plug"));
  EXPECT_TRUE(device->control(0x222014, control, sizeof control, reply, sizeof reply, &n));
}

TEST(ModsimUDisk, ProbeWriteAndRead) {
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().drive('F'));
  ASSERT_TRUE(sim.start()) << sim.error();
  EXPECT_EQ(driveType('F'), DriveType::Removable);
  std::vector<DeviceEntry> disks = listDevices(DeviceKind::Disk);
  ASSERT_EQ(disks.size(), 1u);
  auto scsi = ScsiDevice::open(disks[0].path);
  ASSERT_NE(scsi, nullptr);

  uint8_t answer[2] = {};
  ScsiCommand probe;
  probe.cdb[0] = 0x87;
  probe.direction = ScsiDirection::In;
  probe.data = answer;
  probe.length = 2;
  uint32_t moved = 0;
  ASSERT_TRUE(scsi->execute(probe, &moved));
  EXPECT_EQ(moved, 2u);
  EXPECT_EQ(answer[0], 'U');
  EXPECT_EQ(answer[1], '3');

  Bytes packet = kVerifyWrong;
  ScsiCommand write;
  write.cdb[0] = 0x86;
  write.direction = ScsiDirection::Out;
  write.data = packet.data();
  write.length = static_cast<uint32_t>(packet.size());
  ASSERT_TRUE(scsi->execute(write, &moved));
  EXPECT_EQ(moved, packet.size());
  uint8_t buf[64] = {};
  ScsiCommand read;
  read.cdb[0] = 0x85;
  read.direction = ScsiDirection::In;
  read.data = buf;
  read.length = sizeof buf;
  ASSERT_TRUE(scsi->execute(read, &moved));
  EXPECT_EQ(Bytes(buf, buf + moved), Ack(0x13));

  ScsiCommand unknown;
  unknown.cdb[0] = 0x12;
  unknown.direction = ScsiDirection::In;
  unknown.data = buf;
  unknown.length = 8;
  EXPECT_FALSE(scsi->execute(unknown, &moved));
  read.timeoutMs = 200;
  EXPECT_FALSE(scsi->execute(read, &moved)) << "nothing to read";

  ASSERT_TRUE(sim.ok("unplug"));
  EXPECT_FALSE(scsi->execute(probe, &moved));
  EXPECT_EQ(driveType('F'), DriveType::NoRootDir);
  EXPECT_TRUE(listDevices(DeviceKind::Disk).empty());
}

TEST(ModsimEntries, GoneWhenTheSimulatorEndsAndNumberedApart) {
  TempMachine machine;
  {
    Modsim a(machine, ModsimLinks().usb().udisk().serial(7));
    Modsim b(machine, ModsimLinks().usb());
    ASSERT_TRUE(a.start()) << a.error();
    ASSERT_TRUE(b.start()) << b.error();
    EXPECT_NE(a.usbIndex(), b.usbIndex());
    EXPECT_EQ(listDevices(DeviceKind::Usb).size(), 2u);
    EXPECT_FALSE(comPortPath(7).empty());
    EXPECT_NE(a.control("status").find("com=7"), std::string::npos);
    a.stop();
    EXPECT_EQ(listDevices(DeviceKind::Usb).size(), 1u);
    EXPECT_TRUE(listDevices(DeviceKind::Disk).empty());
    EXPECT_TRUE(comPortPath(7).empty());
  }
  EXPECT_TRUE(listDevices(DeviceKind::Usb).empty());
}

TEST(ModsimEntries, AFixedNameOfALiveOwnerIsNotTaken) {
  TempMachine machine;
  Modsim first(machine, ModsimLinks().serial(5).drive('G'));
  ASSERT_TRUE(first.start()) << first.error();
  Modsim second(machine, ModsimLinks().usb().serial(5));
  EXPECT_FALSE(second.start());
  EXPECT_TRUE(listDevices(DeviceKind::Usb).empty()) << "a simulator that could not start left no entry";
  EXPECT_NE(first.control("status").find("com=5"), std::string::npos);
  std::string path = comPortPath(5);
  first.stop();

  // An entry whose owner is gone (a simulator killed outright) is taken over.
  ASSERT_TRUE(addDevice(DeviceKind::Com, "5", "/dev/pts/stale", {{"owner", "999999999"}}));
  ASSERT_TRUE(addDevice(DeviceKind::Drive, "G", "/stale", {{"owner", "999999999"}, {"type", "removable"}}));
  Modsim third(machine, ModsimLinks().serial(5).drive('G'));
  ASSERT_TRUE(third.start()) << third.error();
  EXPECT_NE(comPortPath(5), "/dev/pts/stale");
  DeviceEntry drive;
  ASSERT_TRUE(findDevice(DeviceKind::Drive, "G", &drive));
  EXPECT_NE(drive.path, "/stale");
}

TEST(ModsimControl, AnswersEveryLine) {
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().usb());
  ASSERT_TRUE(sim.start()) << sim.error();
  struct {
    const char* line;
    const char* starts;
  } cases[] = {{"status", "ok plugged"},
               {"delay 10", "ok"},
               {"delay -1", "error"},
               {"delay 10 20", "error"},
               {"pace on", "ok"},
               {"pace maybe", "error"},
               {"reply-next EF01", "ok"},
               {"reply-next EF0", "error"},
               {"reply-next ZZ", "error"},
               {"no-such-command", "error unknown command"},
               {"", "error"},
               {"corrupt-next", "ok"},
               {"stall-next", "ok"}};
  for (const auto& c : cases) {
    std::string answer = sim.control(c.line);
    EXPECT_EQ(answer.compare(0, std::strlen(c.starts), c.starts), 0) << c.line << " -> " << answer;
  }
}

}  // namespace
