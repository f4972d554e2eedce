// The firmware driven directly: framed command packets through Firmware::hostWrite on each link,
// its output units checked byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tools/modsim/fingermodel.h"
#include "tools/modsim/firmware.h"

namespace {

using modsim::Bytes;
using modsim::Link;

// The module accepts this address even after it has been given another one, so it suits as the
// default for each command.
constexpr uint32_t kAnyAddress = 0xFFFFFFFF;

// Builds header, address, id, length, payload and sum, high bytes first. The length counts the two
// sum bytes as well: payload {0x01} with id 1 gives EF 01 FF FF FF FF 01 00 03 01 00 05.
Bytes frame(uint8_t pid, const Bytes& payload, uint32_t address = kAnyAddress) {
  Bytes p{0xEF, 0x01, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address), pid};
  size_t len = payload.size() + 2;
  p.push_back(uint8_t(len >> 8));
  p.push_back(uint8_t(len));
  p.insert(p.end(), payload.begin(), payload.end());
  unsigned sum = 0;
  // The sum starts at the id, so it covers id, length and payload but neither the header nor the
  // address.
  for (size_t i = 6; i < p.size(); ++i) sum += p[i];
  p.push_back(uint8_t(sum >> 8));
  p.push_back(uint8_t(sum));
  return p;
}

// One packet of the module as the host would check it (header, length, sum).
struct Packet {
  // Stays false unless parse accepts the whole packet; the other fields then keep their defaults.
  bool ok = false;
  uint32_t address = 0;
  uint8_t pid = 0;
  Bytes payload;
  // -1 cannot be mistaken for a code, since codes are single bytes.
  int code() const { return payload.empty() ? -1 : payload[0]; }
  Bytes data() const { return payload.size() > 1 ? Bytes(payload.begin() + 1, payload.end()) : Bytes(); }
  // Offsets count from the byte after the code. In a search reply word(0) is the page, from
  // payload bytes 1 and 2, and word(2) the score, from bytes 3 and 4. A payload too short for the
  // word gives -1.
  int word(size_t at) const { return payload.size() > at + 2 ? (payload[at + 1] << 8) | payload[at + 2] : -1; }
};

Packet parse(const Bytes& b) {
  Packet p;
  // 9 bytes up to the length field plus 2 of sum make 11, the shortest packet; checking this first
  // keeps the fixed indexes below in range.
  if (b.size() < 11 || b[0] != 0xEF || b[1] != 0x01) return p;
  size_t len = (size_t(b[7]) << 8) | b[8];
  // The size must match exactly, so a packet with stray bytes after it, or two packets in one
  // unit, is refused.
  if (b.size() != 9 + len) return p;
  unsigned sum = 0;
  for (size_t i = 6; i < b.size() - 2; ++i) sum += b[i];
  // The sum is cut to 16 bits, as frame does by writing only its two low bytes.
  if (((b[b.size() - 2] << 8) | b[b.size() - 1]) != int(sum & 0xFFFF)) return p;
  p.ok = true;
  p.address = (uint32_t(b[2]) << 24) | (uint32_t(b[3]) << 16) | (uint32_t(b[4]) << 8) | b[5];
  p.pid = b[6];
  p.payload.assign(b.begin() + 9, b.end() - 2);
  return p;
}

// One simulated module with its own state file, plus the command sequences that several tests
// share. The helpers record failures with EXPECT because they return values, which ASSERT does not
// allow; they hand back a result that a caller can still check.
class Module {
 public:
  // Without an argument the state lives in this object's own temporary directory, so each test
  // starts fresh. A given path lets one Module take up the state of an earlier one.
  explicit Module(const std::string& stateFile = std::string())
      : state_(stateFile.empty() ? dir_.path("module.state") : stateFile), fw_(state_) {}

  modsim::Firmware& fw() { return fw_; }
  const std::string& stateFile() const { return state_; }

  std::vector<Bytes> write(Link link, const Bytes& raw) { return fw_.hostWrite(link, raw); }
  // Returns each output unit as its own element, so a test can tell silence, one acknowledge and
  // an acknowledge followed by data apart.
  std::vector<Bytes> command(Link link, const Bytes& payload, uint32_t address = kAnyAddress) {
    return fw_.hostWrite(link, frame(0x01, payload, address));
  }
  // A command answered by exactly one acknowledge.
  Packet ack(Link link, const Bytes& payload) {
    std::vector<Bytes> out = command(link, payload);
    EXPECT_EQ(out.size(), 1u) << "opcode " << int(payload[0]);
    // The default Packet has no payload, so its code is -1 and the caller's comparison fails too
    // instead of reading a missing element.
    if (out.size() != 1) return Packet();
    Packet p = parse(out[0]);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.pid, 7);
    return p;
  }
  int code(Link link, const Bytes& payload) { return ack(link, payload).code(); }
  std::string control(const std::string& line) { return fw_.control(line); }

  // The SDK's enrolment: three presses into buffers 0, 1 and 2, merged, checked, stored.
  int enroll(Link link, const std::string& finger, int page) {
    // Returns 0 when stored, 1 when the finger is already in the library, otherwise the code of
    // the step that failed. An early return from the loop leaves the finger placed.
    EXPECT_EQ(control("place " + finger), "ok");
    for (int buffer = 0; buffer < 3; ++buffer) {
      EXPECT_EQ(code(link, {0x01}), 0);
      int c = code(link, {0x02, uint8_t(buffer)});
      if (c != 0) return c;
    }
    EXPECT_EQ(control("lift"), "ok");
    int c = code(link, {0x05});
    if (c != 0) return c;
    // Searches with buffer 1 from page 0 over 0x03E8 = 1000 pages. Code 0 means a hit, so here
    // success of the command stops the enrolment before anything is stored.
    if (code(link, {0x1B, 1, 0, 0, 0x03, 0xE8}) == 0) return 1;
    // The page goes out high byte first: 500 becomes 0x01, 0xF4.
    return code(link, {0x06, 1, uint8_t(page >> 8), uint8_t(page)});
  }
  // The SDK's identification: capture, features into buffer 1, search of pages 0..999.
  Packet identify(Link link, const std::string& finger) {
    // Only the steps before the search must succeed. The search reply is returned unjudged, so
    // callers can expect a hit or code 9; buffer 1 keeps the features for further searches.
    EXPECT_EQ(control("place " + finger), "ok");
    EXPECT_EQ(code(link, {0x01}), 0);
    EXPECT_EQ(code(link, {0x02, 1}), 0);
    EXPECT_EQ(control("lift"), "ok");
    return ack(link, {0x1B, 1, 0, 0, 0x03, 0xE8});
  }

 private:
  // Must stay the first member: state_ is built from dir_.path, and members are destroyed in
  // reverse order, so the directory outlives the firmware that uses the file in it.
  testsupport::TempDir dir_;
  std::string state_;
  modsim::Firmware fw_;
};

const Link kLinks[] = {Link::Serial, Link::Usb, Link::UDisk};
const char* name(Link l) { return l == Link::Serial ? "serial" : l == Link::Usb ? "usb" : "udisk"; }

// Serial data phase: the packets after the acknowledge, joined; all but the last id 2, the last
// id 8, each of the given payload size but the last.
Bytes joinData(const std::vector<Bytes>& out, size_t from, size_t packetSize) {
  // Callers pass 1 as from to skip the acknowledge. The last packet may be short, so its size is
  // left unchecked.
  Bytes all;
  for (size_t i = from; i < out.size(); ++i) {
    Packet p = parse(out[i]);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.pid, i + 1 == out.size() ? 8 : 2);
    if (i + 1 < out.size()) EXPECT_EQ(p.payload.size(), packetSize);
    all.insert(all.end(), p.payload.begin(), p.payload.end());
  }
  return all;
}

// The id 8 goes on the packet that reaches the end of the data. 10000 bytes in packets of 128 give
// 78 full ones and a last one of 16; empty data gives no packets at all.
std::vector<Bytes> dataPackets(const Bytes& data, size_t size) {
  std::vector<Bytes> out;
  for (size_t pos = 0; pos < data.size(); pos += size) {
    size_t n = std::min(size, data.size() - pos);
    out.push_back(
        frame(pos + n >= data.size() ? 0x08 : 0x02, Bytes(data.begin() + long(pos), data.begin() + long(pos + n))));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

TEST(Firmware, RegistersParameterTableAndPacketSize) {
  Module m;
  struct Case {
    int reg, value, code;
  };
  // Rows run in order on one module. Registers 4, 5 and 6 refuse a value out of range with 27, and
  // other register numbers give 26. The accepted writes leave 4 = 6, 5 = 3 and 6 = 3, which the
  // table read below must show.
  const Case cases[] = {{4, 12, 0}, {4, 0, 27}, {4, 13, 27}, {5, 5, 0},  {5, 0, 27}, {5, 6, 27},
                        {6, 3, 0},  {6, 4, 27}, {7, 1, 26},  {0, 0, 26}, {5, 3, 0},  {4, 6, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(m.code(Link::Usb, {0x0E, uint8_t(c.reg), uint8_t(c.value)}), c.code) << c.reg << "=" << c.value;
  EXPECT_EQ(m.code(Link::Usb, {0x0E, 4}), 1);  // short payload

  Packet t = m.ack(Link::Serial, {0x0F});
  ASSERT_EQ(t.code(), 0);
  Bytes table = t.data();
  ASSERT_EQ(table.size(), 16u);
  EXPECT_EQ((table[4] << 8) | table[5], 1000);  // library size
  EXPECT_EQ((table[6] << 8) | table[7], 3);     // security level
  EXPECT_EQ(Bytes(table.begin() + 8, table.begin() + 12), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // The refused write of 4 came after the accepted 3, so this also shows that a refused value
  // changes nothing.
  EXPECT_EQ((table[12] << 8) | table[13], 3);  // packet size code, written above
  EXPECT_EQ((table[14] << 8) | table[15], 6);  // baud multiplier

  // Register 6 sets the size of the module's serial data packets.
  ASSERT_EQ(m.code(Link::Serial, {0x0E, 6, 1}), 0);
  // Code 1 means 64 bytes, so 512 bytes take 8 packets after the acknowledge; code 0 means 32
  // bytes and 16 packets.
  std::vector<Bytes> out = m.command(Link::Serial, {0x16});
  ASSERT_EQ(out.size(), 1u + 512 / 64);
  EXPECT_EQ(parse(out[0]).code(), 0);
  EXPECT_EQ(joinData(out, 1, 64).size(), 512u);
  ASSERT_EQ(m.code(Link::Serial, {0x0E, 6, 0}), 0);
  EXPECT_EQ(m.command(Link::Serial, {0x16}).size(), 1u + 512 / 32);
  EXPECT_NE(m.fw().status().find("packet=32"), std::string::npos) << m.fw().status();
}

TEST(Firmware, InformationPageOnEachLink) {
  Module m;
  std::vector<Bytes> serial = m.command(Link::Serial, {0x16});
  ASSERT_GE(serial.size(), 2u);
  EXPECT_EQ(parse(serial[0]).code(), 0);
  // The page joined from serial packets is the reference for the two raw links, which must deliver
  // the same bytes unframed.
  Bytes page = joinData(serial, 1, 128);
  ASSERT_EQ(page.size(), 512u);
  for (Link l : {Link::Usb, Link::UDisk}) {
    std::vector<Bytes> raw = m.command(l, {0x16});
    ASSERT_EQ(raw.size(), 1u) << name(l);
    EXPECT_EQ(raw[0], page) << name(l);  // the raw 512 bytes, no acknowledge
  }
  EXPECT_NE(std::string(page.begin(), page.end()).find("Tessaly"), std::string::npos);
}

TEST(Firmware, NotepadPagesAndTheIdentifier) {
  Module m;
  Packet p = m.ack(Link::Usb, {0x19, 0});
  ASSERT_EQ(p.code(), 0);
  ASSERT_EQ(p.data().size(), 32u);
  // Building the string from a char pointer stops at the first zero byte, so this relies on the
  // identifier being shorter than the 32-byte page.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data().data())), m.fw().uid());

  EXPECT_EQ(m.control("uid module 42"), "ok");
  EXPECT_EQ(m.fw().uid(), "module 42");
  EXPECT_EQ(m.control("uid"), "ok module 42");
  Bytes page0 = m.ack(Link::Serial, {0x19, 0}).data();
  ASSERT_EQ(page0.size(), 32u);
  EXPECT_EQ(Bytes(page0.begin(), page0.begin() + 10), (Bytes{'m', 'o', 'd', 'u', 'l', 'e', ' ', '4', '2', 0}));
  // One character more than a notepad page holds.
  EXPECT_EQ(m.control("uid " + std::string(33, 'x')).compare(0, 5, "error"), 0);

  Bytes write{0x18, 15};
  // Page 15 is the last one and gets 0xA0..0xBF; the same write to page 16 is refused with 28.
  for (int i = 0; i < 32; ++i) write.push_back(uint8_t(0xA0 + i));
  EXPECT_EQ(m.code(Link::UDisk, write), 0);
  p = m.ack(Link::Usb, {0x19, 15});
  EXPECT_EQ(p.data(), Bytes(write.begin() + 2, write.end()));
  write[1] = 16;
  EXPECT_EQ(m.code(Link::Usb, write), 28);
  EXPECT_EQ(m.code(Link::Usb, {0x19, 16}), 28);
  EXPECT_EQ(m.code(Link::Usb, {0x18, 1, 2, 3}), 1);  // short page
  // A uid written by the host is the module's identifier.
  Bytes uid{0x18, 0, 'A', 'B', 'C'};
  // Opcode, page number and 32 bytes of page make 34; the rest of the page is filled with zeros,
  // which end the identifier after its third letter.
  uid.resize(34, 0);
  EXPECT_EQ(m.code(Link::Usb, uid), 0);
  EXPECT_EQ(m.fw().uid(), "ABC");
}

TEST(Firmware, CaptureWithAndWithoutAFinger) {
  Module m;
  for (Link l : kLinks) {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(m.code(l, {0x01}), 2) << name(l);
    EXPECT_EQ(m.code(l, {0x29}), 2) << name(l);
    auto quick = std::chrono::steady_clock::now() - t0;
    // Both capture commands together must give up within a second when no finger is there.
    EXPECT_LT(quick, std::chrono::milliseconds(1000));
  }
  EXPECT_EQ(m.code(Link::Usb, {0x02, 1}), 21);  // no image yet
  ASSERT_EQ(m.control("place alice"), "ok");
  EXPECT_NE(m.fw().status().find("finger=alice"), std::string::npos);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(m.code(Link::Usb, {0x01}), 0);
  // A capture with a finger takes a noticeable time, which adds up in tests that enrol several
  // fingers.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
  EXPECT_EQ(m.code(Link::Usb, {0x02, 1}), 0);
  EXPECT_EQ(m.code(Link::Serial, {0x29}), 0);
  EXPECT_EQ(m.code(Link::Serial, {0x02, 2}), 0);
  EXPECT_EQ(m.code(Link::Serial, {0x02, 4}), 1);  // no such buffer
  EXPECT_EQ(m.code(Link::Serial, {0x02}), 1);
  // The number after the name counts the captures that found the finger, one by 0x01 and one by
  // 0x29. The failed capture after the lift leaves it at 2.
  EXPECT_EQ(m.control("list fingers"), "ok placed=alice quality=90 alice=2");
  ASSERT_EQ(m.control("lift"), "ok");
  EXPECT_EQ(m.code(Link::Usb, {0x01}), 2);
  EXPECT_EQ(m.control("list fingers"), "ok placed=none alice=2");
}

TEST(Firmware, PoorPressesFailFeatureExtraction) {
  Module m;
  struct Case {
    const char* place;
    int code;
  };
  // The number after the name is the press quality. A poor press shows up only when features are
  // extracted, with the same codes 6 and 7 that the finger model returns.
  const Case cases[] = {{"place carol 45", 6}, {"place carol 20", 7}, {"place carol 80", 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(m.control(c.place), "ok");
    EXPECT_EQ(m.code(Link::Usb, {0x01}), 0) << c.place;  // the capture itself works
    EXPECT_EQ(m.code(Link::Usb, {0x02, 1}), c.code) << c.place;
  }
  // Refused are a missing name, a quality outside 1..100, a number with a letter behind it and
  // surplus words.
  for (const char* bad : {"place", "place x 0", "place x 101", "place x 5y", "place a b c", "lift now"})
    EXPECT_EQ(m.control(bad).compare(0, 5, "error"), 0) << bad;
}

class FirmwareOnLink : public ::testing::TestWithParam<Link> {};

// Runs once per link, each time on a fresh Module, so no library carries over from one link to the
// next.
TEST_P(FirmwareOnLink, EnrolmentDuplicateCheckAndIdentification) {
  const Link l = GetParam();
  Module m;
  ASSERT_EQ(m.enroll(l, "alice", 7), 0);
  Packet count = m.ack(l, {0x1D});
  EXPECT_EQ(count.code(), 0);
  EXPECT_EQ(count.word(0), 1);
  // The same finger again: the duplicate search finds page 7.
  EXPECT_EQ(m.enroll(l, "alice", 8), 1);
  ASSERT_EQ(m.enroll(l, "bob", 8), 0);
  Packet hit = m.identify(l, "alice");
  EXPECT_EQ(hit.code(), 0);
  EXPECT_EQ(hit.word(0), 7);
  EXPECT_GT(hit.word(2), 50);
  hit = m.identify(l, "bob");
  EXPECT_EQ(hit.code(), 0);
  EXPECT_EQ(hit.word(0), 8);
  hit = m.identify(l, "mallory");
  EXPECT_EQ(hit.code(), 9);
  // The first number is how many pages are in use, followed by the pages themselves.
  EXPECT_EQ(m.control("list"), "ok 2 7 8");
}

// The link's name becomes the end of the test's name, so it must be made of letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(Links, FirmwareOnLink, ::testing::ValuesIn(kLinks),
                         [](const ::testing::TestParamInfo<Link>& i) { return std::string(name(i.param)); });

TEST(Firmware, MatchOfTwoBuffersFollowsTheSecurityLevel) {
  Module m;
  ASSERT_EQ(m.control("place dora"), "ok");
  ASSERT_EQ(m.code(Link::Usb, {0x01}), 0);
  ASSERT_EQ(m.code(Link::Usb, {0x02, 1}), 0);
  ASSERT_EQ(m.code(Link::Usb, {0x01}), 0);
  ASSERT_EQ(m.code(Link::Usb, {0x02, 2}), 0);
  Packet same = m.ack(Link::Usb, {0x03});
  EXPECT_EQ(same.code(), 0);
  EXPECT_GT(same.word(0), 100);
  // The level stays at 5 for the rest of the test, so the different finger below is also judged at
  // the strictest setting.
  ASSERT_EQ(m.code(Link::Usb, {0x0E, 5, 5}), 0);  // strictest level: still a match
  EXPECT_EQ(m.code(Link::Usb, {0x03}), 0);
  ASSERT_EQ(m.control("place eve"), "ok");
  ASSERT_EQ(m.code(Link::Usb, {0x01}), 0);
  ASSERT_EQ(m.code(Link::Usb, {0x02, 2}), 0);
  Packet other = m.ack(Link::Usb, {0x03});
  EXPECT_EQ(other.code(), 8);
  // A failed match still carries its score behind code 8.
  EXPECT_LT(other.word(0), 50);
}

TEST(Firmware, TemplateUploadOnEachLink) {
  Module m;
  ASSERT_EQ(m.control("place fay"), "ok");
  ASSERT_EQ(m.code(Link::Usb, {0x01}), 0);
  ASSERT_EQ(m.code(Link::Usb, {0x02, 1}), 0);
  // USB and UDisk: the 512 bytes alone, no acknowledge.
  std::vector<Bytes> usb = m.command(Link::Usb, {0x08, 1});
  ASSERT_EQ(usb.size(), 1u);
  ASSERT_EQ(usb[0].size(), 512u);
  EXPECT_EQ(usb[0][0], 'T');
  std::vector<Bytes> disk = m.command(Link::UDisk, {0x08, 1});
  ASSERT_EQ(disk.size(), 1u);
  EXPECT_EQ(disk[0], usb[0]);
  // Serial: the acknowledge, then the data in packets of the module's size (128 at first).
  std::vector<Bytes> serial = m.command(Link::Serial, {0x08, 1});
  // One acknowledge and 512 / 128 = 4 data packets.
  ASSERT_EQ(serial.size(), 5u);
  EXPECT_EQ(parse(serial[0]).pid, 7);
  EXPECT_EQ(parse(serial[0]).code(), 0);
  EXPECT_EQ(joinData(serial, 1, 128), usb[0]);
  // A buffer that does not exist: an acknowledge only (a short raw read for USB and UDisk).
  for (Link l : kLinks) {
    std::vector<Bytes> out = m.command(l, {0x08, 9});
    ASSERT_EQ(out.size(), 1u);
    // A raw link sends a framed packet where the data would be. With its one-byte payload it is 12
    // bytes long, so a host can tell it from the 512-byte block by its length.
    EXPECT_EQ(parse(out[0]).code(), 1);
  }
}

TEST(Firmware, TemplateDownloadOnEachLinkAndSearchFindsItsFinger) {
  Module m;
  ASSERT_EQ(m.enroll(Link::Usb, "gus", 3), 0);
  // Loads page 3 into buffer 2, from where the next command sends it to the host as the template
  // used in all the downloads below.
  ASSERT_EQ(m.code(Link::Usb, {0x07, 2, 0, 3}), 0);
  std::vector<Bytes> up = m.command(Link::Usb, {0x08, 2});
  ASSERT_EQ(up.size(), 1u);
  Bytes tmpl = up[0];
  // With the original page gone, a later hit can only come from a downloaded copy.
  ASSERT_EQ(m.code(Link::Usb, {0x0C, 0, 3, 0, 1}), 0);  // page 3 deleted
  EXPECT_EQ(m.code(Link::Usb, {0x07, 2, 0, 3}), 12);

  // USB: the command, then the raw block; nothing is answered to either.
  EXPECT_TRUE(m.command(Link::Usb, {0x09, 1}).empty());
  // After the download command the next write on this link is taken as data, so the block has to
  // follow directly, before any other command there.
  EXPECT_TRUE(m.write(Link::Usb, tmpl).empty());
  ASSERT_EQ(m.code(Link::Usb, {0x06, 1, 0x01, 0xF4}), 0);  // page 500
  // Serial: an acknowledge, then data packets of the host's size, unanswered.
  std::vector<Bytes> out = m.command(Link::Serial, {0x09, 2});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(parse(out[0]).code(), 0);
  for (const Bytes& packet : dataPackets(tmpl, 128)) EXPECT_TRUE(m.write(Link::Serial, packet).empty());
  ASSERT_EQ(m.code(Link::Serial, {0x06, 2, 0x03, 0xE7}), 0);  // page 999
  // UDisk, into buffer 3.
  EXPECT_TRUE(m.command(Link::UDisk, {0x09, 3}).empty());
  EXPECT_TRUE(m.write(Link::UDisk, tmpl).empty());
  EXPECT_EQ(m.command(Link::Serial, {0x08, 3}).size(), 5u);
  // Reading buffer 3 back over another link shows that the download arrived there unchanged.
  EXPECT_EQ(joinData(m.command(Link::Serial, {0x08, 3}), 1, 128), tmpl);

  Packet hit = m.identify(Link::Serial, "gus");
  EXPECT_EQ(hit.code(), 0);
  // Pages 500 and 999 hold the same template and score alike, so either may be reported.
  EXPECT_TRUE(hit.word(0) == 500 || hit.word(0) == 999) << hit.word(0);
  EXPECT_GT(hit.word(2), 50);
  // Search ranges: only page 999 lies in 600..999; nothing in 0..499.
  EXPECT_EQ(m.ack(Link::Serial, {0x04, 1, 0x02, 0x58, 0x01, 0x90}).word(0), 999);
  EXPECT_EQ(m.code(Link::Serial, {0x04, 1, 0, 0, 0x01, 0xF4}), 9);
  // A first page of 1000 is outside the library and gives 11, while buffer 4 does not exist and
  // gives 1.
  EXPECT_EQ(m.code(Link::Serial, {0x04, 1, 0x03, 0xE8, 0, 1}), 11);
  EXPECT_EQ(m.code(Link::Serial, {0x04, 4, 0, 0, 0, 1}), 1);
}

TEST(Firmware, ImageUploadAndDownloadOnEachLink) {
  Module m;
  ASSERT_EQ(m.control("place hal"), "ok");
  EXPECT_EQ(m.command(Link::Usb, {0x0A}).size(), 1u);  // no image yet: only the code
  EXPECT_EQ(parse(m.command(Link::Usb, {0x0A})[0]).code(), 15);
  ASSERT_EQ(m.code(Link::Usb, {0x01}), 0);
  // The module numbers a finger's captures from 0, so the first one can be rendered here again and
  // compared byte for byte.
  const Bytes image = modsim::renderPress("hal", 0);  // press 0 of the finger

  for (Link l : {Link::Usb, Link::UDisk}) {
    std::vector<Bytes> out = m.command(l, {0x0A});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], image) << name(l);
  }
  std::vector<Bytes> serial = m.command(Link::Serial, {0x0A});
  EXPECT_EQ(parse(serial[0]).code(), 0);
  Bytes packed = joinData(serial, 1, 128);
  // Serial carries two pixels per byte, half of the 73728 bytes of the full image.
  ASSERT_EQ(packed.size(), 36864u);
  for (size_t i = 0; i < packed.size(); i += 997) {
    // The first pixel of a pair sits in the high half of the byte and the second in the low half.
    // A step of 997 checks samples across the whole image.
    EXPECT_EQ(packed[i] & 0xF0, image[2 * i] & 0xF0);
    EXPECT_EQ(packed[i] << 4 & 0xF0, image[2 * i + 1] & 0xF0);
  }

  // Downloads: another press of the finger, then its features match the captured one's.
  ASSERT_EQ(m.code(Link::Usb, {0x02, 1}), 0);
  // The captured press was put into buffer 1 just before this, because the downloads below
  // overwrite the image.
  const Bytes other = modsim::renderPress("hal", 5);
  EXPECT_TRUE(m.command(Link::Usb, {0x0B}).empty());
  // USB takes the image as 4 writes of 18432 bytes; UDisk below takes 2 of 36864.
  for (int q = 0; q < 4; ++q)
    EXPECT_TRUE(m.write(Link::Usb, Bytes(other.begin() + q * 18432, other.begin() + (q + 1) * 18432)).empty());
  EXPECT_EQ(m.command(Link::Usb, {0x0A})[0], other);
  ASSERT_EQ(m.code(Link::Usb, {0x02, 2}), 0);
  EXPECT_EQ(m.code(Link::Usb, {0x03}), 0);

  EXPECT_TRUE(m.command(Link::UDisk, {0x0B}).empty());
  for (int h = 0; h < 2; ++h)
    EXPECT_TRUE(m.write(Link::UDisk, Bytes(image.begin() + h * 36864, image.begin() + (h + 1) * 36864)).empty());
  EXPECT_EQ(m.command(Link::UDisk, {0x0A})[0], image);

  std::vector<Bytes> ack = m.command(Link::Serial, {0x0B});
  ASSERT_EQ(ack.size(), 1u);
  EXPECT_EQ(parse(ack[0]).code(), 0);
  Bytes pack(36864);
  // Keeps the high half of each pixel: 0xAB and 0xCD are packed into 0xAC.
  for (size_t i = 0; i < pack.size(); ++i) pack[i] = uint8_t((other[2 * i] & 0xF0) | (other[2 * i + 1] >> 4));
  // The host's packets may be larger than the 128 bytes the module itself sends; the module
  // follows the incoming size.
  for (const Bytes& p : dataPackets(pack, 256)) EXPECT_TRUE(m.write(Link::Serial, p).empty());
  Bytes back = m.command(Link::Usb, {0x0A})[0];
  // The low half of each pixel was lost on the way, so it reads back as zero.
  for (size_t i = 0; i < back.size(); i += 101) EXPECT_EQ(back[i], other[i] & 0xF0);
  ASSERT_EQ(m.code(Link::Usb, {0x02, 2}), 0);  // a 4-bit image still gives the finger's features
  EXPECT_EQ(m.code(Link::Usb, {0x03}), 0);

  // The binarised image: ridges 0, the rest 255.
  EXPECT_EQ(m.code(Link::Usb, {0x1C, 0}), 0);
  Bytes bin = m.command(Link::Usb, {0x0A})[0];
  EXPECT_TRUE(std::all_of(bin.begin(), bin.end(), [](uint8_t p) { return p == 0 || p == 255; }));
  EXPECT_GT(std::count(bin.begin(), bin.end(), 0), 5000);
}

TEST(Firmware, BinarisedImageAndItsSkeleton) {
  Module m;
  EXPECT_EQ(m.code(Link::Usb, {0x1C, 0}), 21);  // no image yet
  ASSERT_EQ(m.control("place una"), "ok");
  ASSERT_EQ(m.code(Link::Usb, {0x01}), 0);
  ASSERT_EQ(m.code(Link::Usb, {0x1C, 0}), 0);
  Bytes binary = m.command(Link::Usb, {0x0A})[0];
  // 0x1C replaced the captured image with the binary one, so a new capture is needed before the
  // skeleton is made.
  ASSERT_EQ(m.code(Link::Usb, {0x01}), 0);
  ASSERT_EQ(m.code(Link::Usb, {0x1C, 1}), 0);
  Bytes skeleton = m.command(Link::Usb, {0x0A})[0];
  auto dark = [](const Bytes& b) { return std::count(b.begin(), b.end(), 0); };
  EXPECT_TRUE(std::all_of(skeleton.begin(), skeleton.end(), [](uint8_t p) { return p == 0 || p == 255; }));
  EXPECT_GT(dark(skeleton), 1000);
  // Thinning must remove more than half of the dark pixels, which a mode that only binarised again
  // would not do.
  EXPECT_LT(dark(skeleton) * 2, dark(binary));  // one pixel wide ridges
  EXPECT_EQ(m.code(Link::Usb, {0x1C}), 1);
}

TEST(Firmware, LibraryPagesIndexTableDeleteAndEmpty) {
  Module m;
  ASSERT_EQ(m.control("place ivy"), "ok");
  ASSERT_EQ(m.code(Link::Usb, {0x01}), 0);
  ASSERT_EQ(m.code(Link::Usb, {0x02, 1}), 0);
  // The pages sit on the edges of the index table: 0 and 7 share its first byte, 255 is the last
  // bit of table 0, 256 the first of table 1, and 999 the last page.
  for (int page : {0, 7, 255, 256, 999}) EXPECT_EQ(m.code(Link::Usb, {0x06, 1, uint8_t(page >> 8), uint8_t(page)}), 0);
  EXPECT_EQ(m.code(Link::Usb, {0x06, 1, 0x03, 0xE8}), 11);  // page 1000
  EXPECT_EQ(m.code(Link::Usb, {0x06, 7, 0, 1}), 1);         // no buffer 7
  EXPECT_EQ(m.ack(Link::Usb, {0x1D}).word(0), 5);

  Packet idx = m.ack(Link::Serial, {0x1F, 0});
  ASSERT_EQ(idx.code(), 0);
  Bytes t = idx.data();
  // A table is 32 bytes for 256 pages, one bit each with the lowest page in the lowest bit. Bits 0
  // and 7 of the first byte make 0x81.
  ASSERT_EQ(t.size(), 32u);
  EXPECT_EQ(t[0], 0x81);   // pages 0 and 7
  EXPECT_EQ(t[31], 0x80);  // page 255
  EXPECT_EQ(std::count(t.begin(), t.end(), 0), 30);
  EXPECT_EQ(m.ack(Link::Serial, {0x1F, 1}).data()[0], 0x01);  // page 256
  t = m.ack(Link::Serial, {0x1F, 3}).data();
  // Table 3 starts at page 768, so page 999 is entry 231: byte 28, bit 7.
  EXPECT_EQ(t[(999 - 768) / 8], 1 << ((999 - 768) % 8));
  // Table 4 would begin at page 1024, beyond the library.
  EXPECT_EQ(m.code(Link::Serial, {0x1F, 4}), 11);

  EXPECT_EQ(m.code(Link::Usb, {0x0C, 0, 0, 0, 0}), 16);        // nothing to delete
  EXPECT_EQ(m.code(Link::Usb, {0x0C, 0x03, 0xE7, 0, 2}), 11);  // runs past 999
  // Only 7 and 255 are stored in this range; the empty pages between them are no error.
  EXPECT_EQ(m.code(Link::Usb, {0x0C, 0, 1, 0, 0xFF}), 0);      // pages 1..255
  EXPECT_EQ(m.control("list"), "ok 3 0 256 999");
  EXPECT_EQ(m.code(Link::Usb, {0x07, 1, 0, 7}), 12);
  EXPECT_EQ(m.code(Link::Usb, {0x0D}), 0);
  EXPECT_EQ(m.ack(Link::Usb, {0x1D}).word(0), 0);
  EXPECT_EQ(m.control("list"), "ok 0");
}

TEST(Firmware, MergeNeedsPressesOfOneFinger) {
  Module m;
  // An ASSERT inside the lambda leaves only the lambda, so the test itself goes on after a failed
  // press.
  auto press = [&](const std::string& finger, int buffer) {
    ASSERT_EQ(m.control("place " + finger), "ok");
    ASSERT_EQ(m.code(Link::Usb, {0x01}), 0);
    ASSERT_EQ(m.code(Link::Usb, {0x02, uint8_t(buffer)}), 0);
  };
  EXPECT_EQ(m.code(Link::Usb, {0x05}), 10);  // nothing to merge
  press("jo", 1);
  press("kim", 2);
  EXPECT_EQ(m.code(Link::Usb, {0x05}), 10);
  // Both buffers are filled anew, since buffer 2 still held the other finger.
  press("jo", 1);
  press("jo", 2);
  EXPECT_EQ(m.code(Link::Usb, {0x05}), 0);
  // The merged template is in buffers 1 and 2.
  EXPECT_EQ(m.command(Link::Usb, {0x08, 1}), m.command(Link::Usb, {0x08, 2}));
  EXPECT_EQ(m.code(Link::Usb, {0x03}), 0);
}

TEST(Firmware, AutomaticEnrolmentAndIdentification) {
  Module m;
  EXPECT_EQ(m.ack(Link::Usb, {0x10}).code(), 2);
  ASSERT_EQ(m.control("place lee"), "ok");
  Packet e = m.ack(Link::Usb, {0x10});
  EXPECT_EQ(e.code(), 0);
  EXPECT_EQ(e.word(0), 0);  // first free page
  // 0x10 does not look for duplicates: the same finger goes into the next free page, whereas the
  // enroll helper would stop at its own search.
  e = m.ack(Link::Serial, {0x10});
  EXPECT_EQ(e.word(0), 1);
  Packet i = m.ack(Link::Serial, {0x11});
  EXPECT_EQ(i.code(), 0);
  // Pages 0 and 1 hold the same finger, so either is a right answer.
  EXPECT_LE(i.word(0), 1);
  ASSERT_EQ(m.control("place max 20"), "ok");
  EXPECT_EQ(m.ack(Link::Usb, {0x11}).code(), 7);
  ASSERT_EQ(m.control("place ned"), "ok");
  EXPECT_EQ(m.ack(Link::Usb, {0x11}).code(), 9);
  ASSERT_EQ(m.control("lift"), "ok");
  EXPECT_EQ(m.ack(Link::Usb, {0x11}).code(), 2);
}

TEST(Firmware, ForcedCodes) {
  Module m;
  // The arguments are opcode, code and number of times. The count is shared by the links: one USB
  // and one serial command use it up, and the third runs normally.
  ASSERT_EQ(m.control("fail 0x1D 24 2"), "ok");
  EXPECT_EQ(m.code(Link::Usb, {0x1D}), 24);
  EXPECT_EQ(m.code(Link::Serial, {0x1D}), 24);
  EXPECT_EQ(m.code(Link::Usb, {0x1D}), 0);
  ASSERT_EQ(m.control("fail 19 1"), "ok");  // decimal opcode, once
  EXPECT_EQ(m.code(Link::Usb, {0x13, 0, 0, 0, 0}), 1);
  EXPECT_EQ(m.code(Link::Usb, {0x13, 0, 0, 0, 0}), 0);
  ASSERT_EQ(m.control("fail 0x13 5 3"), "ok");
  // A count of 0 cancels the three failures set just before.
  ASSERT_EQ(m.control("fail 0x13 5 0"), "ok");  // cleared
  EXPECT_EQ(m.code(Link::Usb, {0x13, 0, 0, 0, 0}), 0);

  // A raw upload on USB: the acknowledge alone, in the data's place.
  ASSERT_EQ(m.control("fail 8 13"), "ok");
  std::vector<Bytes> out = m.command(Link::Usb, {0x08, 1});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(parse(out[0]).code(), 13);
  // A raw download on USB: nothing is answered and the data are swallowed.
  ASSERT_EQ(m.control("fail 9 14"), "ok");
  // On USB the host gets no sign of the failure, so it sends its block anyway. The module has to
  // consume that block, or it would be taken for a command.
  EXPECT_TRUE(m.command(Link::Usb, {0x09, 1}).empty());
  EXPECT_TRUE(m.write(Link::Usb, Bytes(512, 0x55)).empty());
  EXPECT_EQ(m.code(Link::Usb, {0x1D}), 0);
  // The buffer must not have received the swallowed block.
  EXPECT_NE(m.command(Link::Usb, {0x08, 1})[0], Bytes(512, 0x55));
  // On serial a download command answers the code and takes no data.
  ASSERT_EQ(m.control("fail 9 14"), "ok");
  EXPECT_EQ(m.code(Link::Serial, {0x09, 1}), 14);

  for (const char* bad : {"fail", "fail 1", "fail 256 1", "fail 1 256", "fail 1 2 x", "fail 1 2 3 4", "fail -1 2"})
    EXPECT_EQ(m.control(bad).compare(0, 5, "error"), 0) << bad;
  // An unknown control command gives an empty answer, while a known one with bad arguments gives a
  // text starting with "error".
  EXPECT_EQ(m.control("nonsense"), "");
}

TEST(Firmware, FirmwareDownloadIsAcknowledgedNotRun) {
  Module m;
  const uint32_t length = 10000;
  Bytes image(length);
  for (uint32_t i = 0; i < length; ++i) image[i] = uint8_t(i * 7);
  // Opcode, address 0x08000000, the length high byte first and a final 1. A length of 10000 is
  // sent as 00 00 27 10; the pin list below shows both numbers, the address in hexadecimal.
  auto header = [&](uint8_t op) {
    return Bytes{op, 0x08, 0, 0, 0, uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                 1};
  };
  // Serial 0x37: 240 first, an acknowledge after every 4096 bytes, 0 after the last packet.
  std::vector<Bytes> out = m.command(Link::Serial, header(0x37));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(parse(out[0]).code(), 240);
  std::vector<Bytes> packets = dataPackets(image, 128);
  int acks = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    out = m.write(Link::Serial, packets[i]);
    // 32 packets of 128 bytes make 4096. The 79 packets are thus answered after number 32, 64 and
    // 79, which gives the 3 acknowledges counted below.
    bool expectAck = (i + 1) % 32 == 0 || i + 1 == packets.size();
    ASSERT_EQ(out.size(), expectAck ? 1u : 0u) << "packet " << i;
    if (expectAck) {
      EXPECT_EQ(parse(out[0]).code(), 0);
      ++acks;
    }
  }
  EXPECT_EQ(acks, 3);
  // Serial 0x28: only the first and the last.
  EXPECT_EQ(parse(m.command(Link::Serial, header(0x28))[0]).code(), 240);
  int answered = 0;
  for (const Bytes& p : packets) answered += int(m.write(Link::Serial, p).size());
  // The first acknowledge answered the command itself, so among the data packets only the last one
  // gets an answer.
  EXPECT_EQ(answered, 1);
  // USB: framed chunks of 4096, nothing answered; then the module works as before.
  EXPECT_TRUE(m.command(Link::Usb, header(0x28)).empty());
  // The image goes as chunks of 4096, 4096 and 1808 bytes; the last has id 8 and ends the
  // transfer, so that the next packet is a command again.
  for (const Bytes& chunk : dataPackets(image, 4096)) EXPECT_TRUE(m.write(Link::Usb, chunk).empty());
  EXPECT_EQ(m.code(Link::Usb, {0x1D}), 0);
  EXPECT_NE(m.control("list pins").find("firmware=10000@8000000"), std::string::npos) << m.control("list pins");

  // Flash burning: both steps acknowledged.
  EXPECT_EQ(m.code(Link::Usb, {0x1A, 1}), 0);
  EXPECT_EQ(m.code(Link::Usb, {0x4A, 1}), 0);
}

TEST(Firmware, PasswordAddressAndSmallCommands) {
  Module m;
  EXPECT_EQ(m.code(Link::Usb, {0x12, 1, 2, 3, 4}), 0);
  // 0x12 sets the password and 0x13 checks it; a mismatch gives 19.
  EXPECT_EQ(m.code(Link::Usb, {0x13, 0, 0, 0, 0}), 19);
  EXPECT_EQ(m.code(Link::Usb, {0x13, 1, 2, 3, 4}), 0);

  // The new address answers from the old one; afterwards packets to other addresses are ignored.
  std::vector<Bytes> out = m.command(Link::Serial, {0x15, 0x12, 0x34, 0x56, 0x78});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(parse(out[0]).address, 0xFFFFFFFFu);
  // A packet for another address gets no answer at all, not even an error code.
  EXPECT_TRUE(m.command(Link::Serial, {0x1D}, 0x11111111).empty());
  out = m.command(Link::Serial, {0x1D}, 0x12345678);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(parse(out[0]).address, 0x12345678u);

  // These commands use the default address 0xFFFFFFFF, which the module still accepts after its
  // own address has changed.
  Packet r1 = m.ack(Link::Usb, {0x14}), r2 = m.ack(Link::Usb, {0x14});
  EXPECT_EQ(r1.code(), 0);
  EXPECT_EQ(r1.data().size(), 4u);
  EXPECT_NE(r1.data(), r2.data());
  EXPECT_EQ(m.code(Link::Usb, {0x17, 1}), 0);
  EXPECT_EQ(m.code(Link::Usb, {0x17, 2}), 29);
  EXPECT_EQ(m.code(Link::Usb, {0x1E, 4, 1}), 0);
  EXPECT_EQ(m.code(Link::Usb, {0x36}), 0);
  // The pin set by 0x1E is visible only through the control command, since its acknowledge carries
  // just a code.
  EXPECT_NE(m.control("list pins").find("pin4=1"), std::string::npos);
  EXPECT_EQ(m.code(Link::Usb, {0x77}), 1);  // no such command
}

TEST(Firmware, StateSurvivesARestartButTheFingerDoesNot) {
  testsupport::TempDir dir;
  std::string state = dir.path("module.state");
  {
    // The inner block destroys this Module before the second one opens the same file, as a restart
    // would.
    Module m(state);
    ASSERT_EQ(m.enroll(Link::Usb, "olga", 42), 0);
    ASSERT_EQ(m.control("uid kept-id"), "ok");
    ASSERT_EQ(m.code(Link::Usb, {0x0E, 5, 4}), 0);
    // Placed last and never lifted, so the failed capture below shows that a placed finger is not
    // part of the saved state.
    ASSERT_EQ(m.control("place olga"), "ok");
  }
  Module again(state);
  EXPECT_EQ(again.fw().uid(), "kept-id");
  EXPECT_EQ(again.control("list"), "ok 1 42");
  EXPECT_EQ(again.code(Link::Usb, {0x01}), 2);
  EXPECT_NE(again.fw().status().find("security=4"), std::string::npos);
  // The finger is placed again and must match the template read from the file, on its original
  // page.
  Packet hit = again.identify(Link::Usb, "olga");
  EXPECT_EQ(hit.code(), 0);
  EXPECT_EQ(hit.word(0), 42);
}

}  // namespace
