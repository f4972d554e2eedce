// Replies that no well-behaved module gives, from a scripted module on a real pseudo-terminal:
// the library keeps every length inside the caller's buffer and every loop bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "sensorport/sensorport.h"
#include "tests/sensorport/fake_serial_module.h"

namespace {

using sptest::Bytes;
using sptest::FakeSerialModule;
constexpr unsigned kAddr = 0xFFFFFFFF;
constexpr int kPort = 4;

Bytes dataPackets(const Bytes& data, size_t size, bool last = true) {
  Bytes out;
  for (size_t at = 0; at < data.size(); at += size) {
    const size_t n = std::min(size, data.size() - at);
    const bool end = last && at + n == data.size();
    const Bytes part(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    const Bytes p = FakeSerialModule::packet(end ? 8 : 2, part);
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A serial link to a scripted module that answers opcode `opcode` with `answer`, and every
// other command packet with a plain acknowledge of 0.
class ScriptedLink {
 public:
  ScriptedLink(uint8_t opcode, Bytes answer)
      : module_(machine_, kPort, [opcode, answer](uint8_t id, const Bytes& payload) {
          if (id != 1 || payload.empty()) return Bytes();
          return payload[0] == opcode ? answer : FakeSerialModule::ack(0);
        }) {}
  ~ScriptedLink() {
    if (handle) SPXCloseDeviceEx(handle);
  }
  bool open() { return module_.ready() && SPXOpenDeviceEx(&handle, SPX_LINK_SERIAL, kPort, 12, 2, 0) == 0; }
  // Payload sizes of the data packets (ids 2 and 8) the module received, up to the one with id 8
  // (the library's call returns once the bytes are written, before the module read them all).
  std::vector<size_t> dataSizes() {
    for (int i = 0; i < 200; ++i) {
      bool last = false;
      for (const auto& p : module_.received()) last = last || p.first == 8;
      if (last) break;
      platform::sleepMs(10);
    }
    std::vector<size_t> sizes;
    for (const auto& p : module_.received())
      if (p.first == 2 || p.first == 8) sizes.push_back(p.second.size());
    return sizes;
  }
  // The raw bytes received, once at least n have come.
  Bytes raw(size_t n) {
    for (int i = 0; i < 200 && module_.raw().size() < n; ++i) platform::sleepMs(10);
    return module_.raw();
  }
  size_t commands() {
    size_t n = 0;
    for (const auto& p : module_.received()) n += p.first == 1;
    return n;
  }
  SPXHandle handle = nullptr;

 private:
  testsupport::TempMachine machine_;
  FakeSerialModule module_;
};

bool untouched(const Bytes& buffer, size_t from, uint8_t fill) {
  return std::all_of(buffer.begin() + static_cast<long>(from), buffer.end(), [&](uint8_t b) { return b == fill; });
}

TEST(ModuleBounds, TemplateUploadLongerThanTheLargestTemplateIsRefused) {
  ScriptedLink link(0x08, cat(FakeSerialModule::ack(0), dataPackets(Bytes(3000, 0x11), 128)));
  ASSERT_TRUE(link.open());
  Bytes out(4096, 0xAB);
  int length = -1;
  EXPECT_EQ(SPXUpChar(link.handle, kAddr, 1, out.data(), &length), -2);
  EXPECT_LE(length, 2048);
  EXPECT_TRUE(untouched(out, 2048, 0xAB));
}

TEST(ModuleBounds, EndlessEmptyDataPacketsEndTheUpload) {
  Bytes answer = FakeSerialModule::ack(0);
  for (int i = 0; i < 2500; ++i) answer = cat(answer, FakeSerialModule::packet(2, Bytes()));
  ScriptedLink link(0x08, answer);
  ASSERT_TRUE(link.open());
  Bytes out(2048);
  int length = -1;
  EXPECT_EQ(SPXUpChar(link.handle, kAddr, 1, out.data(), &length), -2);
  EXPECT_EQ(length, 0);
}

TEST(ModuleBounds, TemplateUploadResults) {
  struct Case {
    const char* name;
    Bytes answer;
    int expected;
    int length;
  } cases[] = {
      {"whole", cat(FakeSerialModule::ack(0), dataPackets(Bytes(512, 0x22), 128)), 0, 512},
      {"largest", cat(FakeSerialModule::ack(0), dataPackets(Bytes(2048, 0x22), 256)), 0, 2048},
      {"refused", FakeSerialModule::ack(0x0D), 0x0D, 0},
      {"acknowledge among the data",
       cat(cat(cat(FakeSerialModule::ack(0), FakeSerialModule::packet(2, Bytes(128, 1))), FakeSerialModule::ack(0x0E)),
           FakeSerialModule::packet(8, Bytes(128, 2))),
       -3, 256},
      {"empty last packet", cat(FakeSerialModule::ack(0), FakeSerialModule::packet(8, Bytes())), -2, 0},
      {"not an acknowledge", FakeSerialModule::packet(2, Bytes(4, 0)), -3, 0},
  };
  for (const Case& c : cases) {
    ScriptedLink link(0x08, c.answer);
    ASSERT_TRUE(link.open()) << c.name;
    Bytes out(2048 + 64, 0xAB);
    int length = -1;
    EXPECT_EQ(SPXUpChar(link.handle, kAddr, 1, out.data(), &length), c.expected) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
    EXPECT_TRUE(untouched(out, 2048, 0xAB)) << c.name;
  }
}

TEST(ModuleBounds, InformationPageIsAtMost512Bytes) {
  ScriptedLink link(0x16, cat(FakeSerialModule::ack(0), dataPackets(Bytes(640, 0x33), 128)));
  ASSERT_TRUE(link.open());
  Bytes out(1024, 0xAB);
  EXPECT_EQ(SPXReadInfPage(link.handle, kAddr, out.data()), -2);
  EXPECT_TRUE(untouched(out, 512, 0xAB));
}

TEST(ModuleBounds, SerialImageUploadMustBeWhole) {
  Bytes packed(36864);
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<uint8_t>(i * 7);
  struct Case {
    const char* name;
    Bytes data;
    int expected;
  } cases[] = {
      {"whole", packed, 0},
      {"short", Bytes(packed.begin(), packed.begin() + 36864 - 128), -2},
      {"too long", cat(packed, Bytes(128, 0x99)), -2},
  };
  for (const Case& c : cases) {
    ScriptedLink link(0x0A, cat(FakeSerialModule::ack(0), dataPackets(c.data, 128)));
    ASSERT_TRUE(link.open()) << c.name;
    Bytes image(73728 + 256, 0xAB);
    int length = -1;
    EXPECT_EQ(SPXUpImage(link.handle, kAddr, image.data(), &length), c.expected) << c.name;
    EXPECT_TRUE(untouched(image, 73728, 0xAB)) << c.name;
    if (c.expected != 0) continue;
    EXPECT_EQ(length, 73728);
    for (size_t i = 0; i < packed.size(); i += 97) {
      ASSERT_EQ(image[2 * i], packed[i] & 0xF0) << i;
      ASSERT_EQ(image[2 * i + 1], static_cast<uint8_t>(packed[i] << 4)) << i;
    }
  }
}

TEST(ModuleBounds, ImageUploadWithAnAcknowledgeAmongTheDataFails) {
  Bytes answer = cat(FakeSerialModule::ack(0), dataPackets(Bytes(36864 - 128, 1), 128, false));
  answer = cat(cat(answer, FakeSerialModule::ack(0x0F)), FakeSerialModule::packet(8, Bytes(128, 1)));
  ScriptedLink link(0x0A, answer);
  ASSERT_TRUE(link.open());
  Bytes image(73728);
  int length = 0;
  EXPECT_EQ(SPXUpImage(link.handle, kAddr, image.data(), &length), -2);
}

TEST(ModuleBounds, RandomDataAndCallerBlockRepliesStayWithinOnePacket) {
  // The largest acknowledge a serial packet can carry: 338 data bytes after the code.
  const Bytes data(338, 0x5C);
  {
    ScriptedLink link(0x14, FakeSerialModule::ack(0, data));
    ASSERT_TRUE(link.open());
    Bytes out(338 + 64, 0xAB);
    EXPECT_EQ(SPXGetRandomData(link.handle, kAddr, out.data()), 0);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 338, [](uint8_t b) { return b == 0x5C; }));
    EXPECT_TRUE(untouched(out, 338, 0xAB));
  }
  {
    ScriptedLink link(0x14, FakeSerialModule::ack(0, Bytes{1, 2, 3, 4}));
    ASSERT_TRUE(link.open());
    Bytes out(16, 0xAB);
    EXPECT_EQ(SPXGetRandomData(link.handle, kAddr, out.data()), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{1, 2, 3, 4, 0xAB}));
  }
  {
    ScriptedLink link(0x1D, FakeSerialModule::ack(0, data));
    ASSERT_TRUE(link.open());
    const Bytes block = FakeSerialModule::packet(1, Bytes{0x1D});
    Bytes reply(338 + 64, 0xAB);
    int length = -1;
    EXPECT_EQ(SPX_SB(link.handle, 0, block.data(), static_cast<int>(block.size()), reply.data(), &length, 1), 0);
    EXPECT_EQ(length, 338);
    EXPECT_TRUE(untouched(reply, 338, 0xAB));
    EXPECT_EQ(SPX_SB(link.handle, 0, block.data(), static_cast<int>(block.size()), nullptr, &length, 1), 0);
    EXPECT_EQ(SPX_SB(link.handle, 0, block.data(), static_cast<int>(block.size()), nullptr, &length, 0), 0);
    EXPECT_EQ(length, 0);
  }
  {
    ScriptedLink link(0x1D, FakeSerialModule::ack(0x19));
    ASSERT_TRUE(link.open());
    const Bytes block = FakeSerialModule::packet(1, Bytes{0x1D});
    int length = -1;
    EXPECT_EQ(SPX_SB(link.handle, 0, block.data(), static_cast<int>(block.size()), nullptr, &length, 1), 0x19);
    EXPECT_EQ(length, 0);
  }
}

TEST(ModuleBounds, PacketSizeStaysAProtocolSize) {
  struct Case {
    const char* name;
    int reg6Value;  // -1: set with KTSetPackSize instead
    int packCode;
    std::vector<size_t> sizes;
  } cases[] = {
      {"register 6 = 3", 3, 0, {256, 256}},
      {"register 6 = 1", 1, 0, {64, 64, 64, 64, 64, 64, 64, 64}},
      {"register 6 = 7 keeps 128", 7, 0, {128, 128, 128, 128}},
      {"register 6 = -1 keeps 128", -2, 0, {128, 128, 128, 128}},
      {"code 0", -1, 0, {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32}},
      {"code 9 held to 256", -1, 9, {256, 256}},
      {"code 31 held to 32", -1, 31, std::vector<size_t>(16, 32)},
  };
  for (const Case& c : cases) {
    ScriptedLink link(0xFF, Bytes());
    ASSERT_TRUE(link.open()) << c.name;
    if (c.reg6Value == -1) {
      ASSERT_EQ(KTSetPackSize(link.handle, c.packCode), 0) << c.name;
    } else {
      ASSERT_EQ(SPXWriteReg(link.handle, kAddr, 6, c.reg6Value == -2 ? -1 : c.reg6Value), 0) << c.name;
    }
    const Bytes tpl(512, 0x42);
    EXPECT_EQ(SPXDownChar(link.handle, kAddr, 1, tpl.data(), 512), 0) << c.name;
    EXPECT_EQ(link.dataSizes(), c.sizes) << c.name;
  }
}

TEST(ModuleBounds, ImageDownloadLengthIsChecked) {
  ScriptedLink link(0xFF, Bytes());
  ASSERT_TRUE(link.open());
  const Bytes image(73728, 0x80);
  EXPECT_EQ(SPXDownImage(link.handle, kAddr, image.data(), 73729), -4);
  EXPECT_EQ(SPXDownImage(link.handle, kAddr, image.data(), 0), -4);
  EXPECT_EQ(link.commands(), 0u);
  EXPECT_EQ(SPXDownImage(link.handle, kAddr, image.data(), 1000), 0);
  const auto sizes = link.dataSizes();
  size_t total = 0;
  for (size_t s : sizes) total += s;
  EXPECT_EQ(total, 500u);
}

}  // namespace

namespace {

TEST(TestDownload, FramesItsDataPacketsAsAsked) {
  const Bytes tpl = [] {
    Bytes t(300);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i);
    return t;
  }();
  const size_t command = 13;  // the download command: payload [0x09, buffer]
  {
    ScriptedLink link(0xFF, Bytes());
    ASSERT_TRUE(link.open());
    ASSERT_EQ(SPXDownChar_Test(link.handle, kAddr, 1, tpl.data(), 300, 0xA1B2C3D4, 350, 0x1234, 0x0102, 0), 0);
    const Bytes raw = link.raw(command + 2 * 139 + 55);
    ASSERT_EQ(raw.size(), command + 2 * 139 + 55);
    for (int k = 0; k < 2; ++k) {
      const Bytes frame(raw.begin() + static_cast<long>(command + k * 139),
                        raw.begin() + static_cast<long>(command + (k + 1) * 139));
      EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 9), (Bytes{0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4, 0x02, 0x00, 0x82}))
          << k;
      EXPECT_EQ(Bytes(frame.begin() + 9, frame.end() - 2), Bytes(tpl.begin() + k * 128, tpl.begin() + (k + 1) * 128));
      EXPECT_EQ(frame[137], 0x01);
      EXPECT_EQ(frame[138], 0x02);
    }
    // The last packet goes normally.
    const Bytes last(raw.begin() + static_cast<long>(command + 2 * 139), raw.end());
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 9), (Bytes{0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x00, 46}));
  }
  {
    ScriptedLink link(0xFF, Bytes());
    ASSERT_TRUE(link.open());
    EXPECT_EQ(SPXDownChar_Test(link.handle, kAddr, 1, tpl.data(), 300, 0xFFFFFFFF, 5, 0xEF01, 0, 0), -1);
    const Bytes raw = link.raw(command + 6);
    platform::sleepMs(50);
    EXPECT_EQ(link.raw(0).size(), command + 6) << "writing stops after the byte at index 5";
  }
  {
    ScriptedLink link(0xFF, Bytes());
    ASSERT_TRUE(link.open());
    ASSERT_EQ(SPXDownChar_Test(link.handle, kAddr, 1, tpl.data(), 300, 0xFFFFFFFF, 350, 0xEF01, 0, 20), 0);
    const Bytes raw = link.raw(command + 2 * 20 + 55);
    EXPECT_EQ(raw.size(), command + 2 * 20 + 55);
  }
}

}  // namespace

namespace {

// A module that takes a firmware download: acknowledges the command with firstCode, every 4096
// data bytes with everyCode (when asked), and the last packet with 0.
struct FirmwareModule {
  FirmwareModule(uint8_t firstCode, bool ackEvery4096, uint8_t everyCode)
      : module(machine, kPort, [=](uint8_t id, const Bytes& payload) {
          if (id == 1) return FakeSerialModule::ack(firstCode);
          if (id == 8) return FakeSerialModule::ack(0);
          since += payload.size();
          if (ackEvery4096 && since >= 4096) {
            since = 0;
            return FakeSerialModule::ack(everyCode);
          }
          return Bytes();
        }) {}
  testsupport::TempMachine machine;
  size_t since = 0;
  FakeSerialModule module;
};

TEST(SerialFirmwareDownload, AcknowledgedEvery4096BytesInTheVariant) {
  Bytes firmware(10000, 0x3C);
  std::vector<int> progress;
  SPXProgressWindow window{[](void* c, int p) { static_cast<std::vector<int>*>(c)->push_back(p); }, &progress};
  {
    FirmwareModule m(0, true, 0x18);
    SPXHandle h = nullptr;
    ASSERT_EQ(SPXOpenDeviceEx(&h, SPX_LINK_SERIAL, kPort, 12, 2, 0), 0);
    // The module's first intermediate acknowledge carries 0x18: the download stops there.
    EXPECT_EQ(SPXDownElfDataX(h, kAddr, 0x1000, firmware.data(), 10000, 1, &window), 0x18);
    EXPECT_EQ(progress.back(), 4096 * 100 / 10000);
    SPXCloseDeviceEx(h);
  }
  progress.clear();
  {
    FirmwareModule m(240, true, 0);
    SPXHandle h = nullptr;
    ASSERT_EQ(SPXOpenDeviceEx(&h, SPX_LINK_SERIAL, kPort, 12, 2, 0), 0);
    EXPECT_EQ(SPXDownElfDataX(h, kAddr, 0x1000, firmware.data(), 10000, 1, &window), 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(progress.size(), 78u + 1);  // one per full packet of 128, then 100
    const auto got = m.module.received();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].second, (Bytes{0x37, 0, 0, 0x10, 0, 0, 0, 0x27, 0x10, 1}));
    SPXCloseDeviceEx(h);
  }
  {
    FirmwareModule m(0x0E, false, 0);
    SPXHandle h = nullptr;
    ASSERT_EQ(SPXOpenDeviceEx(&h, SPX_LINK_SERIAL, kPort, 12, 2, 0), 0);
    EXPECT_EQ(SPXDownElfData(h, kAddr, 0, firmware.data(), 10000, 0, nullptr), 0x0E);
    SPXCloseDeviceEx(h);
  }
}

}  // namespace
