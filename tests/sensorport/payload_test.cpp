// The bytes each command puts on the wire and the reply values it reads back, checked against a
// scripted module on a real pseudo-terminal (independent of the simulator's own parsing, so that
// a byte order both sides got wrong the same way would still show).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "sensorport/sensorport.h"
#include "tests/sensorport/fake_serial_module.h"

namespace {

using sptest::Bytes;
using sptest::FakeSerialModule;
constexpr unsigned kAddr = 0xFFFFFFFF;
constexpr int kPort = 6;

// A module that answers every command packet with an acknowledge of 0 carrying `data`.
class WireLink {
 public:
  explicit WireLink(Bytes data = Bytes())
      : module_(machine_, kPort,
                [data](uint8_t id, const Bytes&) { return id == 1 ? FakeSerialModule::ack(0, data) : Bytes(); }) {}
  ~WireLink() {
    if (handle) SPXCloseDeviceEx(handle);
  }
  bool open() { return module_.ready() && SPXOpenDeviceEx(&handle, SPX_LINK_SERIAL, kPort, 12, 2, 0) == 0; }
  // Payloads of the command packets received, in order.
  std::vector<Bytes> commands() {
    std::vector<Bytes> out;
    for (const auto& p : module_.received())
      if (p.first == 1) out.push_back(p.second);
    return out;
  }
  SPXHandle handle = nullptr;

 private:
  testsupport::TempMachine machine_;
  FakeSerialModule module_;
};

TEST(CommandPayloads, OpcodeThenBigEndianParameters) {
  const unsigned char four[4] = {0xA1, 0xB2, 0xC3, 0xD4};
  std::array<unsigned char, 32> page{};
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<unsigned char>(0x40 + i);
  Bytes writeInfo = {0x18, 0x03};
  writeInfo.insert(writeInfo.end(), page.begin(), page.end());
  unsigned char out[64];
  int value = 0, score = 0;
  struct Case {
    const char* name;
    std::function<int(SPXHandle)> call;
    std::vector<Bytes> sent;
  } cases[] = {
      {"GetImage", [](SPXHandle h) { return SPXGetImage(h, kAddr); }, {{0x01}}},
      {"GenChar", [](SPXHandle h) { return SPXGenChar(h, kAddr, 3); }, {{0x02, 0x03}}},
      {"Match", [&](SPXHandle h) { return SPXMatch(h, kAddr, &score); }, {{0x03}}},
      {"Search",
       [&](SPXHandle h) { return SPXSearch(h, kAddr, 2, 0x0110, 0x03E8, &value, &score); },
       {{0x04, 0x02, 0x01, 0x10, 0x03, 0xE8}}},
      {"HighSpeedSearch",
       [&](SPXHandle h) { return SPXHighSpeedSearch(h, kAddr, 1, 0, 1000, &value, &score); },
       {{0x1B, 0x01, 0x00, 0x00, 0x03, 0xE8}}},
      {"RegModule", [](SPXHandle h) { return SPXRegModule(h, kAddr); }, {{0x05}}},
      {"StoreChar", [](SPXHandle h) { return SPXStoreChar(h, kAddr, 1, 0x0203); }, {{0x06, 0x01, 0x02, 0x03}}},
      {"LoadChar", [](SPXHandle h) { return SPXLoadChar(h, kAddr, 2, 0x03E7); }, {{0x07, 0x02, 0x03, 0xE7}}},
      {"DelChar", [](SPXHandle h) { return SPXDelChar(h, kAddr, 0x0102, 0x0304); }, {{0x0C, 0x01, 0x02, 0x03, 0x04}}},
      {"Empty", [](SPXHandle h) { return SPXEmpty(h, kAddr); }, {{0x0D}}},
      {"WriteReg", [](SPXHandle h) { return SPXWriteReg(h, kAddr, 5, 4); }, {{0x0E, 0x05, 0x04}}},
      {"SetBaud", [](SPXHandle h) { return SPXSetBaud(h, kAddr, 12); }, {{0x0E, 0x04, 0x0C}}},
      {"SetSecurLevel", [](SPXHandle h) { return SPXSetSecurLevel(h, kAddr, 3); }, {{0x0E, 0x05, 0x03}}},
      {"ReadParTable", [&](SPXHandle h) { return SPXReadParTable(h, kAddr, out); }, {{0x0F}}},
      {"Enroll", [&](SPXHandle h) { return SPXEnroll(h, kAddr, &value); }, {{0x10}}},
      {"Identify", [&](SPXHandle h) { return SPXIdentify(h, kAddr, &value); }, {{0x11}}},
      {"SetPwd", [&](SPXHandle h) { return SPXSetPwd(h, kAddr, four); }, {{0x12, 0xA1, 0xB2, 0xC3, 0xD4}}},
      {"VfyPwd",
       [&](SPXHandle h) {
         unsigned char copy[4] = {0xA1, 0xB2, 0xC3, 0xD4};
         return SPXVfyPwd(h, kAddr, copy);
       },
       {{0x13, 0xA1, 0xB2, 0xC3, 0xD4}}},
      {"GetRandomData", [&](SPXHandle h) { return SPXGetRandomData(h, kAddr, out); }, {{0x14}}},
      {"SetChipAddr", [&](SPXHandle h) { return SPXSetChipAddr(h, kAddr, four); }, {{0x15, 0xA1, 0xB2, 0xC3, 0xD4}}},
      {"PortControl", [](SPXHandle h) { return SPXPortControl(h, kAddr, 1); }, {{0x17, 0x01}}},
      {"WriteInfo", [&](SPXHandle h) { return SPXWriteInfo(h, kAddr, 3, page.data()); }, {writeInfo}},
      {"ReadInfo", [&](SPXHandle h) { return SPXReadInfo(h, kAddr, 5, out); }, {{0x19, 0x05}}},
      {"BurnCode", [](SPXHandle h) { return SPXBurnCode(h, kAddr, 7, 1, 0); }, {{0x1A, 0x07}, {0x4A, 0x07}}},
      {"UpdatOnline", [](SPXHandle h) { return SPXUpdatOnline(h, kAddr, 1, 0); }, {{0x1A, 0x01}, {0x4A, 0x01}}},
      {"GenBinImage", [](SPXHandle h) { return SPXGenBinImage(h, kAddr, 2); }, {{0x1C, 0x02}}},
      {"TemplateNum", [&](SPXHandle h) { return SPXTemplateNum(h, kAddr, &value); }, {{0x1D}}},
      {"DoUserDefine", [](SPXHandle h) { return SPXDoUserDefine(h, kAddr, 4, 1); }, {{0x1E, 0x04, 0x01}}},
      {"ReadIndexTable", [&](SPXHandle h) { return SPXReadIndexTable(h, kAddr, 2, out); }, {{0x1F, 0x02}}},
      {"GetImage_Enroll", [](SPXHandle h) { return SPXGetImage_Enroll(h, kAddr); }, {{0x29}}},
      {"Clear5xxFLAG", [](SPXHandle h) { return SPXClear5xxFLAG(h, kAddr); }, {{0x36}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireLink link(Bytes(40, 0));
    ASSERT_TRUE(link.open());
    EXPECT_EQ(c.call(link.handle), 0);
    EXPECT_EQ(link.commands(), c.sent);
  }
}

TEST(CommandPayloads, ReplyValuesAreBigEndian) {
  // Reply data after the confirmation code: 0x0123, 0x0456, then 12 more bytes.
  Bytes data = {0x01, 0x23, 0x04, 0x56};
  for (int i = 0; i < 28; ++i) data.push_back(static_cast<uint8_t>(0x60 + i));
  WireLink link(data);
  ASSERT_TRUE(link.open());
  int page = -1, score = -1;
  EXPECT_EQ(SPXSearch(link.handle, kAddr, 1, 0, 1000, &page, &score), 0);
  EXPECT_EQ(page, 0x0123);
  EXPECT_EQ(score, 0x0456);
  score = -1;
  EXPECT_EQ(SPXMatch(link.handle, kAddr, &score), 0);
  EXPECT_EQ(score, 0x0123);
  int count = -1;
  EXPECT_EQ(SPXTemplateNum(link.handle, kAddr, &count), 0);
  EXPECT_EQ(count, 0x0123);
  page = -1;
  EXPECT_EQ(SPXIdentify(link.handle, kAddr, &page), 0);
  EXPECT_EQ(page, 0x0123);
  unsigned char table[20];
  std::fill(std::begin(table), std::end(table), 0xCC);
  EXPECT_EQ(SPXReadParTable(link.handle, kAddr, table), 0);
  EXPECT_EQ(Bytes(table, table + 16), Bytes(data.begin(), data.begin() + 16));
  EXPECT_EQ(table[16], 0xCC) << "the parameter table is 16 bytes";
  unsigned char notepad[40];
  std::fill(std::begin(notepad), std::end(notepad), 0xCC);
  EXPECT_EQ(SPXReadInfo(link.handle, kAddr, 0, notepad), 0);
  EXPECT_EQ(Bytes(notepad, notepad + 32), data);
  EXPECT_EQ(notepad[32], 0xCC) << "a notepad page is 32 bytes";
}

TEST(CommandPayloads, LedSoundDrivesPins4And3LowAnd5High) {
  WireLink link;
  ASSERT_TRUE(link.open());
  // bit 0x80, then 0x40, then 0x20: pin 4 is set when (low byte of maskA & bit) is clear, pin 3
  // when (maskB & bit) is clear, pin 5 when (maskC & bit) is set.
  EXPECT_EQ(SPXSetledsound(link.handle, kAddr, 0x140, 0x80, 0x40, 0x80, 3), 0);
  EXPECT_EQ(link.commands(), (std::vector<Bytes>{{0x1E, 4, 1},
                                                 {0x1E, 3, 0},
                                                 {0x1E, 5, 0},
                                                 {0x1E, 4, 0},
                                                 {0x1E, 3, 1},
                                                 {0x1E, 5, 1},
                                                 {0x1E, 4, 1},
                                                 {0x1E, 3, 1},
                                                 {0x1E, 5, 0}}));
}

TEST(CommandPayloads, LedSoundKeepsOnlySevenBitsOfTheShiftedBit) {
  WireLink link;
  ASSERT_TRUE(link.open());
  // maskA's 0x100 lies outside its low byte; the bit 0x100 shifts to 0x80, kept as 0.
  EXPECT_EQ(SPXSetledsound(link.handle, kAddr, 0x100, 0x100, 0x100, 0x100, 2), 0);
  EXPECT_EQ(link.commands(),
            (std::vector<Bytes>{{0x1E, 4, 1}, {0x1E, 3, 0}, {0x1E, 5, 1}, {0x1E, 4, 1}, {0x1E, 3, 1}, {0x1E, 5, 0}}));
}

}  // namespace
