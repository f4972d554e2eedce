// Module commands against the simulated module, on each link.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/sensorport/sim_link.h"

namespace {

using sptest::kAddress;
using sptest::TraceLog;
using Bytes = std::vector<unsigned char>;

class Commands : public sptest::LinkTest {
 protected:
  SPXHandle h() const { return link_.handle; }
};

TEST_P(Commands, CaptureWithoutAFingerGivesNoFinger) {
  EXPECT_EQ(SPXGetImage(h(), kAddress), 2);
  EXPECT_EQ(SPXGetImage_Enroll(h(), kAddress), 2);
}

TEST_P(Commands, EnrolledFingerIsFoundAndOthersAreNot) {
  ASSERT_EQ(link_.enrol("alice", 17), 0);
  int count = -1;
  EXPECT_EQ(SPXTemplateNum(h(), kAddress, &count), 0);
  EXPECT_EQ(count, 1);

  ASSERT_EQ(link_.press("alice", 1), 0);
  int page = -1, score = -1;
  EXPECT_EQ(SPXSearch(h(), kAddress, 1, 0, 1000, &page, &score), 0);
  EXPECT_EQ(page, 17);
  EXPECT_GT(score, 50);
  page = score = -1;
  EXPECT_EQ(SPXHighSpeedSearch(h(), kAddress, 1, 0, 1000, &page, &score), 0);
  EXPECT_EQ(page, 17);
  EXPECT_GT(score, 50);
  // A search that leaves out the page finds nothing.
  EXPECT_EQ(SPXSearch(h(), kAddress, 1, 18, 100, &page, nullptr), 9);

  ASSERT_EQ(SPXLoadChar(h(), kAddress, 2, 17), 0);
  EXPECT_EQ(SPXMatch(h(), kAddress, &score), 0);
  EXPECT_GT(score, 50);

  ASSERT_EQ(link_.press("bob", 1), 0);
  EXPECT_EQ(SPXSearch(h(), kAddress, 1, 0, 1000, &page, &score), 9);
  EXPECT_EQ(SPXMatch(h(), kAddress, &score), 8);
  EXPECT_LT(score, 50);
}

TEST_P(Commands, TemplateUploadedAndDownloadedToAnotherPageFindsItsFinger) {
  ASSERT_EQ(link_.enrol("carol", 5), 0);
  Bytes tpl(2048, 0);
  int length = 0;
  ASSERT_EQ(SPXUpChar(h(), kAddress, 1, tpl.data(), &length), 0);
  EXPECT_EQ(length, 512);
  tpl.resize(static_cast<size_t>(length));

  ASSERT_EQ(SPXDelChar(h(), kAddress, 5, 1), 0);
  ASSERT_EQ(SPXDownChar(h(), kAddress, 2, tpl.data(), length), 0);
  ASSERT_EQ(SPXStoreChar(h(), kAddress, 2, 300), 0);

  ASSERT_EQ(link_.press("carol", 1), 0);
  int page = -1, score = -1;
  EXPECT_EQ(SPXSearch(h(), kAddress, 1, 0, 1000, &page, &score), 0);
  EXPECT_EQ(page, 300);
  EXPECT_GT(score, 50);

  // The stored page gives back the same bytes.
  ASSERT_EQ(SPXLoadChar(h(), kAddress, 1, 300), 0);
  Bytes again(2048, 0);
  ASSERT_EQ(SPXUpChar(h(), kAddress, 1, again.data(), &length), 0);
  again.resize(static_cast<size_t>(length));
  EXPECT_EQ(again, tpl);
}

TEST_P(Commands, ModuleSideEnrolmentAndIdentification) {
  ASSERT_TRUE(link_.sim.ok("place lena"));
  int page = -1;
  ASSERT_EQ(SPXEnroll(h(), kAddress, &page), 0);
  EXPECT_GE(page, 0);
  EXPECT_LT(page, 1000);
  int found = -1;
  EXPECT_EQ(SPXIdentify(h(), kAddress, &found), 0);
  EXPECT_EQ(found, page);
  ASSERT_TRUE(link_.sim.ok("place mike"));
  EXPECT_EQ(SPXIdentify(h(), kAddress, &found), 9);
  ASSERT_TRUE(link_.sim.ok("lift"));
  EXPECT_EQ(SPXIdentify(h(), kAddress, &found), 2);
}

TEST_P(Commands, PoorPressesFailFeatureExtraction) {
  const struct {
    const char* quality;
    int code;
  } cases[] = {{"90", 0}, {"45", 6}, {"20", 7}};
  for (const auto& c : cases) {
    ASSERT_TRUE(link_.sim.ok(std::string("place nora ") + c.quality));
    ASSERT_EQ(SPXGetImage(h(), kAddress), 0) << c.quality;
    EXPECT_EQ(SPXGenChar(h(), kAddress, 1), c.code) << c.quality;
  }
}

TEST_P(Commands, LibraryPagesAndTheIndexTable) {
  ASSERT_EQ(link_.enrol("dave", 0), 0);
  ASSERT_EQ(SPXStoreChar(h(), kAddress, 1, 9), 0);
  ASSERT_EQ(SPXStoreChar(h(), kAddress, 1, 999), 0);
  EXPECT_EQ(SPXStoreChar(h(), kAddress, 1, 1000), 11);
  EXPECT_EQ(SPXLoadChar(h(), kAddress, 1, 500), 12);
  int count = 0;
  ASSERT_EQ(SPXTemplateNum(h(), kAddress, &count), 0);
  EXPECT_EQ(count, 3);

  std::array<unsigned char, 32> index{};
  ASSERT_EQ(SPXReadIndexTable(h(), kAddress, 0, index.data()), 0);
  EXPECT_EQ(index[0], 0x01);  // page 0
  EXPECT_EQ(index[1], 0x02);  // page 9
  ASSERT_EQ(SPXReadIndexTable(h(), kAddress, 3, index.data()), 0);
  EXPECT_EQ(index[28], 0x80);  // page 999 = 3 * 256 + 28 * 8 + 7

  ASSERT_EQ(SPXDelChar(h(), kAddress, 0, 10), 0);
  ASSERT_EQ(SPXTemplateNum(h(), kAddress, &count), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(SPXEmpty(h(), kAddress), 0);
  ASSERT_EQ(SPXTemplateNum(h(), kAddress, &count), 0);
  EXPECT_EQ(count, 0);
}

TEST_P(Commands, NotepadPagesAndTheModuleIdentifier) {
  ASSERT_TRUE(link_.sim.ok("uid TESSALY-0042"));
  std::array<unsigned char, 32> page{};
  ASSERT_EQ(SPXReadInfo(h(), kAddress, 0, page.data()), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.data()), 12), "TESSALY-0042");

  std::array<unsigned char, 32> written{};
  for (int i = 0; i < 32; ++i) written[i] = static_cast<unsigned char>(i * 5 + 1);
  ASSERT_EQ(SPXWriteInfo(h(), kAddress, 7, written.data()), 0);
  ASSERT_EQ(SPXReadInfo(h(), kAddress, 7, page.data()), 0);
  EXPECT_EQ(page, written);
  EXPECT_EQ(SPXReadInfo(h(), kAddress, 16, page.data()), 28);
  EXPECT_EQ(SPXWriteInfo(h(), kAddress, 16, written.data()), 28);
}

TEST_P(Commands, RegistersAndTheParameterTable) {
  std::array<unsigned char, 16> table{};
  ASSERT_EQ(SPXReadParTable(h(), kAddress, table.data()), 0);
  EXPECT_EQ(table[7], 3);   // security level
  EXPECT_EQ(table[13], 2);  // packet-size code
  EXPECT_EQ(table[15], 6);  // baud multiplier
  ASSERT_EQ(SPXSetSecurLevel(h(), kAddress, 5), 0);
  ASSERT_EQ(SPXReadParTable(h(), kAddress, table.data()), 0);
  EXPECT_EQ(table[7], 5);
  EXPECT_EQ(SPXWriteReg(h(), kAddress, 9, 1), 26);
  EXPECT_EQ(SPXSetSecurLevel(h(), kAddress, 9), 27);
}

TEST_P(Commands, PasswordAddressRandomAndInformationPage) {
  const unsigned char password[4] = {1, 2, 3, 4};
  ASSERT_EQ(SPXSetPwd(h(), kAddress, password), 0);
  unsigned char wrong[4] = {9, 9, 9, 9};
  EXPECT_EQ(SPXVfyPwd(h(), kAddress, wrong), 19);
  EXPECT_EQ(wrong[0], 0);  // written after a reply came
  unsigned char right[4] = {1, 2, 3, 4};
  EXPECT_EQ(SPXVfyPwd(h(), kAddress, right), 0);

  Bytes random(400, 0xAB);
  ASSERT_EQ(SPXGetRandomData(h(), kAddress, random.data()), 0);

  Bytes info(512 + 16, 0xAB);
  ASSERT_EQ(SPXReadInfPage(h(), kAddress, info.data()), 0);
  for (size_t i = 512; i < info.size(); ++i) EXPECT_EQ(info[i], 0xAB);

  EXPECT_EQ(SPXPortControl(h(), kAddress, 1), 0);
  EXPECT_EQ(SPXDoUserDefine(h(), kAddress, 4, 1), 0);
  EXPECT_EQ(SPXSetledsound(h(), kAddress, 0xFF, 0, 0xFF, 0x80, 2), 0);
  EXPECT_EQ(SPXGenBinImage(h(), kAddress, 1), 21);  // no image in the image buffer yet
  ASSERT_TRUE(link_.sim.ok("place kim"));
  ASSERT_EQ(SPXGetImage(h(), kAddress), 0);
  EXPECT_EQ(SPXGenBinImage(h(), kAddress, 1), 0);
  EXPECT_EQ(SPXClear5xxFLAG(h(), kAddress), 0);
}

TEST_P(Commands, NewModuleAddressIsTheOneToUse) {
  const unsigned char newAddress[4] = {0x12, 0x34, 0x56, 0x78};
  ASSERT_EQ(SPXSetChipAddr(h(), kAddress, newAddress), 0);
  int count = -1;
  EXPECT_EQ(SPXTemplateNum(h(), 0x12345678, &count), 0);
  EXPECT_EQ(count, 0);
  std::array<unsigned char, 16> table{};
  ASSERT_EQ(SPXReadParTable(h(), 0x12345678, table.data()), 0);
  EXPECT_EQ(table[8], 0x12);
  EXPECT_EQ(table[11], 0x78);
}

TEST_P(Commands, NewBaudRateTakesEffectOnTheNextOpen) {
  if (!link_.serial()) GTEST_SKIP() << "baud rates are the serial link's";
  ASSERT_EQ(SPXSetBaud(h(), kAddress, 12), 0);
  link_.close();
  ASSERT_EQ(SPXOpenDeviceEx(&link_.handle, SPX_LINK_SERIAL, sptest::kSimComPort, 12, 2, 0), 0);
  int count = -1;
  EXPECT_EQ(SPXTemplateNum(h(), kAddress, &count), 0);
}

TEST_P(Commands, ForcedConfirmationCodesArePassedOn) {
  unsigned char buf[512] = {};
  int a = 0, b = 0;
  struct Case {
    const char* opcode;
    int code;
    std::function<int()> call;
  };
  const std::vector<Case> cases = {
      {"0x01", 3, [&] { return SPXGetImage(h(), kAddress); }},
      {"0x02", 6, [&] { return SPXGenChar(h(), kAddress, 1); }},
      {"0x03", 8, [&] { return SPXMatch(h(), kAddress, &a); }},
      {"0x04", 9, [&] { return SPXSearch(h(), kAddress, 1, 0, 1000, &a, &b); }},
      {"0x05", 10, [&] { return SPXRegModule(h(), kAddress); }},
      {"0x06", 24, [&] { return SPXStoreChar(h(), kAddress, 1, 3); }},
      {"0x07", 12, [&] { return SPXLoadChar(h(), kAddress, 1, 3); }},
      {"0x0c", 16, [&] { return SPXDelChar(h(), kAddress, 1, 3); }},
      {"0x0d", 17, [&] { return SPXEmpty(h(), kAddress); }},
      {"0x0e", 26, [&] { return SPXSetBaud(h(), kAddress, 6); }},
      {"0x0f", 1, [&] { return SPXReadParTable(h(), kAddress, buf); }},
      {"0x10", 30, [&] { return SPXEnroll(h(), kAddress, &a); }},
      {"0x11", 9, [&] { return SPXIdentify(h(), kAddress, &a); }},
      {"0x12", 1, [&] { return SPXSetPwd(h(), kAddress, buf); }},
      {"0x13", 19, [&] { return SPXVfyPwd(h(), kAddress, buf); }},
      {"0x14", 1, [&] { return SPXGetRandomData(h(), kAddress, buf); }},
      {"0x15", 1, [&] { return SPXSetChipAddr(h(), kAddress, buf); }},
      {"0x17", 29, [&] { return SPXPortControl(h(), kAddress, 0); }},
      {"0x18", 24, [&] { return SPXWriteInfo(h(), kAddress, 2, buf); }},
      {"0x19", 28, [&] { return SPXReadInfo(h(), kAddress, 2, buf); }},
      {"0x1b", 9, [&] { return SPXHighSpeedSearch(h(), kAddress, 1, 0, 1000, &a, &b); }},
      {"0x1c", 21, [&] { return SPXGenBinImage(h(), kAddress, 0); }},
      {"0x1d", 1, [&] { return SPXTemplateNum(h(), kAddress, &a); }},
      {"0x1e", 1, [&] { return SPXDoUserDefine(h(), kAddress, 3, 0); }},
      {"0x1f", 1, [&] { return SPXReadIndexTable(h(), kAddress, 0, buf); }},
      {"0x29", 3, [&] { return SPXGetImage_Enroll(h(), kAddress); }},
      {"0x36", 25, [&] { return SPXClear5xxFLAG(h(), kAddress); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(link_.sim.ok(std::string("fail ") + c.opcode + " " + std::to_string(c.code) + " 1")) << c.opcode;
    EXPECT_EQ(c.call(), c.code) << c.opcode;
  }
}

TEST_P(Commands, BurnCodeCountsTheSecondAcknowledge) {
  EXPECT_EQ(SPXBurnCode(h(), kAddress, 1, 1, 0), 0);
  ASSERT_TRUE(link_.sim.ok("fail 0x4a 240 1"));
  EXPECT_EQ(SPXUpdatOnline(h(), kAddress, 1, 0), 0);
  ASSERT_TRUE(link_.sim.ok("fail 0x4a 22 1"));
  EXPECT_EQ(SPXBurnCode(h(), kAddress, 1, 1, 0), 22);
  // The first acknowledge's code is not looked at.
  ASSERT_TRUE(link_.sim.ok("fail 0x1a 22 1"));
  EXPECT_EQ(SPXBurnCode(h(), kAddress, 1, 1, 0), 0);
}

TEST_P(Commands, FirmwareDownloadIsAcknowledgedWithProgress) {
  Bytes image(10000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 13);
  std::vector<int> progress;
  SPXProgressWindow window{[](void* c, int p) { static_cast<std::vector<int>*>(c)->push_back(p); }, &progress};
  EXPECT_EQ(SPXDownElfData(h(), kAddress, 0x08000000, image.data(), static_cast<int>(image.size()), 1, &window), 0);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
  if (!link_.serial()) EXPECT_EQ(progress, (std::vector<int>{40, 81, 100}));  // chunks of 4096
}

TEST_P(Commands, FirmwareDownloadVariantIsAcknowledged) {
  Bytes image(10000, 0x5A);
  std::vector<int> progress;
  SPXProgressWindow window{[](void* c, int p) { static_cast<std::vector<int>*>(c)->push_back(p); }, &progress};
  EXPECT_EQ(SPXDownElfDataX(h(), kAddress, 0x08000000, image.data(), static_cast<int>(image.size()), 1, &window), 0);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  // The module is still in step.
  int count = -1;
  EXPECT_EQ(SPXTemplateNum(h(), kAddress, &count), 0);
}

TEST_P(Commands, UnpluggedModuleFailsTheCommand) {
  if (link_.serial()) GTEST_SKIP() << "a silent serial module is the link's receive time-out";
  ASSERT_TRUE(link_.sim.ok("unplug"));
  const int rc = SPXTemplateNum(h(), kAddress, nullptr);
  EXPECT_LT(rc, 0);
}

INSTANTIATE_TEST_SUITE_P(Links, Commands, ::testing::Values(SPX_LINK_USB, SPX_LINK_SERIAL, SPX_LINK_UDISK),
                         sptest::linkParamName);

}  // namespace
