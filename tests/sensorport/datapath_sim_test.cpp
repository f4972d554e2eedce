// The data phases of each link as they go over the wire, seen through the packet trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/sensorport/sim_link.h"

namespace {

using sptest::kAddress;
using sptest::TraceLog;
using Bytes = std::vector<unsigned char>;

class DataPath : public sptest::LinkTest {
 protected:
  // A template made from a finger in char buffer 1, uploaded.
  Bytes templateOf(const std::string& finger) {
    EXPECT_EQ(link_.enrol(finger, 1), 0);
    Bytes tpl(2048);
    int length = 0;
    EXPECT_EQ(SPXUpChar(link_.handle, kAddress, 1, tpl.data(), &length), 0);
    tpl.resize(static_cast<size_t>(length));
    return tpl;
  }
};

Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST_P(DataPath, TemplateUploadLength) {
  TraceLog trace(false, true);
  const Bytes tpl = templateOf("erin");
  EXPECT_EQ(tpl.size(), 512u);
  trace.clear();
  Bytes out(2048);
  int length = 0;
  ASSERT_EQ(SPXUpChar(link_.handle, kAddress, 1, out.data(), &length), 0);
  EXPECT_EQ(length, 512);
  size_t received = 0;
  for (const auto& w : trace.windows) received += w.title == "iGetData";
  if (link_.type == SPX_LINK_USB) {
    EXPECT_EQ(received, 0u) << "USB reads the template raw, with no acknowledge";
  } else if (link_.serial()) {
    EXPECT_EQ(received, 5u);  // the acknowledge and four packets of 128
  }
}

TEST_P(DataPath, SerialTemplateDownloadGoesInPacketsOfThePacketSize) {
  if (!link_.serial()) GTEST_SKIP() << "USB and UDisk write the template raw";
  const Bytes tpl = templateOf("frank");
  {
    TraceLog trace(true, false);
    ASSERT_EQ(SPXDownChar(link_.handle, kAddress, 2, tpl.data(), 512), 0);
    EXPECT_EQ(trace.sentDataSizes(), (std::vector<size_t>{128, 128, 128, 128}));
    std::vector<int> ids;
    for (const auto& w : trace.windows) ids.push_back(w.bytes.size() > 6 ? w.bytes[6] : -1);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 2, 2, 8}));
  }
  // Register 6 = 1: 64-byte packets from now on, and the module still takes them.
  ASSERT_EQ(SPXWriteReg(link_.handle, kAddress, 6, 1), 0);
  {
    TraceLog trace(true, false);
    ASSERT_EQ(SPXDownChar(link_.handle, kAddress, 2, tpl.data(), 512), 0);
    EXPECT_EQ(trace.sentDataSizes(), std::vector<size_t>(8, 64));
  }
  Bytes back(2048);
  int length = 0;
  ASSERT_EQ(SPXUpChar(link_.handle, kAddress, 2, back.data(), &length), 0);
  back.resize(static_cast<size_t>(length));
  EXPECT_EQ(back, tpl);
}

TEST_P(DataPath, FileHelpers) {
  testsupport::TempDir dir;
  const Bytes tpl = templateOf("gina");
  const std::string saved = dir.path("t.dat");
  ASSERT_EQ(SPXUpChar2File(link_.handle, kAddress, 1, saved.c_str()), 0);
  EXPECT_EQ(readFile(saved), tpl);
  EXPECT_EQ(SPXUpChar2File(link_.handle, kAddress, 1, dir.path("no/dir/t.dat").c_str()), -6);

  EXPECT_EQ(SPXDownCharFromFile(link_.handle, kAddress, 2, dir.path("none.dat").c_str()), -7);
  ASSERT_EQ(SPXDownCharFromFile(link_.handle, kAddress, 2, saved.c_str()), 0);
  Bytes back(2048);
  int length = 0;
  ASSERT_EQ(SPXUpChar(link_.handle, kAddress, 2, back.data(), &length), 0);
  back.resize(static_cast<size_t>(length));
  EXPECT_EQ(back, tpl);
}

TEST_P(DataPath, ShortTemplateIsPaddedToCharLenOnRawLinks) {
  if (link_.serial()) GTEST_SKIP() << "serial sends exactly the bytes given";
  Bytes tpl = templateOf("olga");
  // Only the first 100 bytes are the caller's; nothing beyond them is read.
  Bytes shortOne(tpl.begin(), tpl.begin() + 100);
  ASSERT_EQ(SPXDownChar(link_.handle, kAddress, 2, shortOne.data(), 100), 0);
  Bytes back(2048, 0xAB);
  int length = 0;
  ASSERT_EQ(SPXUpChar(link_.handle, kAddress, 2, back.data(), &length), 0);
  ASSERT_EQ(length, 512);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 100), shortOne);
  EXPECT_TRUE(std::all_of(back.begin() + 100, back.begin() + 512, [](unsigned char c) { return c == 0; }));
}

TEST_P(DataPath, LongFileIsSentAs2048Bytes) {
  if (!link_.serial()) GTEST_SKIP() << "USB and UDisk always move CharLen bytes";
  testsupport::TempDir dir;
  Bytes file(3000);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<unsigned char>(i);
  {
    std::ofstream f(dir.path("long.dat"), std::ios::binary);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  TraceLog trace(true, false);
  SPXDownCharFromFile(link_.handle, kAddress, 2, dir.path("long.dat").c_str());
  EXPECT_EQ(trace.sentDataSizes(), std::vector<size_t>(16, 128));
  Bytes sent;
  for (const auto& w : trace.windows)
    if (w.title == "iSendData" && w.bytes.size() > 11 && w.bytes[6] != 1)
      sent.insert(sent.end(), w.bytes.begin() + 9, w.bytes.end() - 2);
  EXPECT_EQ(sent, Bytes(file.begin(), file.begin() + 2048));
}

TEST_P(DataPath, ReceiveTraceAloneShowsOnlyTheAcknowledge) {
  TraceLog trace(false, true);
  int count = -1;
  ASSERT_EQ(SPXTemplateNum(link_.handle, kAddress, &count), 0);
  ASSERT_EQ(trace.windows.size(), 1u);
  EXPECT_EQ(trace.windows[0].title, "iGetData");
  ASSERT_GE(trace.windows[0].bytes.size(), 12u);
  EXPECT_EQ(trace.windows[0].bytes[6], 7);
}

TEST_P(DataPath, SendTraceShowsTheFramedCommand) {
  TraceLog trace(true, false);
  int count = -1;
  ASSERT_EQ(SPXTemplateNum(link_.handle, kAddress, &count), 0);
  ASSERT_EQ(trace.windows.size(), 1u);
  EXPECT_EQ(trace.windows[0].title, "iSendData");
  EXPECT_EQ(trace.windows[0].bytes, (Bytes{0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x1D, 0x00, 0x21}));
}

TEST_P(DataPath, CallerBuiltBlockAndItsReply) {
  // The template-count command framed by the caller.
  const Bytes block = {0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x1D, 0x00, 0x21};
  Bytes reply(400, 0xAB);
  int length = -1;
  ASSERT_EQ(SPX_SB(link_.handle, 0, block.data(), static_cast<int>(block.size()), reply.data(), &length, 1), 0);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(reply[0], 0);
  EXPECT_EQ(reply[1], 0);
  EXPECT_EQ(reply[2], 0xAB);
  EXPECT_EQ(SPX_SB(link_.handle, 0, block.data(), static_cast<int>(block.size()), nullptr, &length, 0), 0);
  EXPECT_EQ(length, 0);
}

TEST_P(DataPath, RefusedArgumentsSendNothing) {
  TraceLog trace(true, true);
  unsigned char buf[64] = {};
  int a = 0, b = 0;
  EXPECT_EQ(SPXSearch(link_.handle, kAddress, 0, 0, 1000, &a, &b), -4);
  EXPECT_EQ(SPXSearch(link_.handle, kAddress, 4, 0, 1000, &a, &b), -4);
  EXPECT_EQ(SPXHighSpeedSearch(link_.handle, kAddress, 4, 0, 1000, &a, &b), -4);
  EXPECT_EQ(SPXStoreChar(link_.handle, kAddress, 0, 1), -4);
  EXPECT_EQ(SPXLoadChar(link_.handle, kAddress, 1, -1), -4);
  EXPECT_EQ(SPXDelChar(link_.handle, kAddress, 0, 0), -4);
  EXPECT_EQ(SPXDownChar(link_.handle, kAddress, 1, buf, 0), -4);
  EXPECT_EQ(SPXBurnCode(link_.handle, kAddress, 1, 0, 0), -2);
  EXPECT_EQ(SPXReadParTable(link_.handle, kAddress, nullptr), -2);
  EXPECT_EQ(SPXReadInfo(link_.handle, kAddress, 1, nullptr), -1);
  EXPECT_EQ(SPX_SB(link_.handle, 0, buf, 2, nullptr, &a, 1), -1);
  EXPECT_TRUE(trace.windows.empty());
  // The link is still in step with the module.
  EXPECT_EQ(SPXTemplateNum(link_.handle, kAddress, &a), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, DataPath, ::testing::Values(SPX_LINK_USB, SPX_LINK_SERIAL, SPX_LINK_UDISK),
                         sptest::linkParamName);

}  // namespace
