// The firmware inside the real simulator process: driven by sensorport over a pseudo-terminal
// and the USB endpoint, fingers placed through the control socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sensorport/sensorport.h"
#include "tests/support/modsim_fixture.h"

namespace {

using testsupport::Modsim;
using testsupport::ModsimLinks;
using testsupport::TempMachine;

constexpr unsigned kAddress = 0xFFFFFFFF;
constexpr int kCom = 4;

struct Handle {
  SPXHandle h = nullptr;
  ~Handle() {
    if (h) SPXCloseDeviceEx(h);
  }
};

struct LinkCase {
  const char* name;
  int type;
};

class ModsimEndToEnd : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(sim_.start()) << sim_.error(); }
  void open(Handle* link) {
    ASSERT_EQ(SPXOpenDeviceEx(&link->h, GetParam().type, kCom, 6, 2, 0), 0);
    unsigned char password[4] = {0, 0, 0, 0};
    ASSERT_EQ(SPXVfyPwd(link->h, kAddress, password), 0);
  }
  // Three presses into buffers 0..2, merged; the result of the duplicate search is returned.
  int enrolPresses(SPXHandle h, const std::string& finger) {
    EXPECT_TRUE(sim_.ok("place " + finger));
    for (int buffer = 0; buffer < 3; ++buffer) {
      EXPECT_EQ(SPXGetImage(h, kAddress), 0);
      EXPECT_EQ(SPXGenChar(h, kAddress, buffer), 0);
    }
    EXPECT_TRUE(sim_.ok("lift"));
    EXPECT_EQ(SPXRegModule(h, kAddress), 0);
    int page = -1, score = -1;
    return SPXHighSpeedSearch(h, kAddress, 1, 0, 1000, &page, &score);
  }

  TempMachine machine_;
  Modsim sim_{machine_, ModsimLinks().serial(kCom).usb()};
};

TEST_P(ModsimEndToEnd, EnrolIdentifyAndTemplatesThroughTheLibrary) {
  Handle link;
  open(&link);
  SPXHandle h = link.h;
  EXPECT_EQ(SPXGetImage(h, kAddress), 2);  // nobody on the sensor
  ASSERT_EQ(enrolPresses(h, "alice"), 9);
  ASSERT_EQ(SPXStoreChar(h, kAddress, 1, 12), 0);
  int count = -1;
  EXPECT_EQ(SPXTemplateNum(h, kAddress, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(sim_.control("list"), "ok 1 12");

  // The stored template up and down again, into another page.
  unsigned char tmpl[2048] = {};
  int length = 0;
  ASSERT_EQ(SPXLoadChar(h, kAddress, 2, 12), 0);
  ASSERT_EQ(SPXUpChar(h, kAddress, 2, tmpl, &length), 0);
  EXPECT_EQ(length, 512);
  ASSERT_EQ(SPXDownChar(h, kAddress, 1, tmpl, 512), 0);
  ASSERT_EQ(SPXStoreChar(h, kAddress, 1, 700), 0);
  ASSERT_EQ(SPXDelChar(h, kAddress, 12, 1), 0);

  // A new press of the finger finds the copy.
  ASSERT_TRUE(sim_.ok("place alice"));
  ASSERT_EQ(SPXGetImage(h, kAddress), 0);
  ASSERT_EQ(SPXGenChar(h, kAddress, 1), 0);
  int page = -1, score = -1;
  EXPECT_EQ(SPXHighSpeedSearch(h, kAddress, 1, 0, 1000, &page, &score), 0);
  EXPECT_EQ(page, 700);
  EXPECT_GT(score, 50);
  // Another finger does not.
  ASSERT_TRUE(sim_.ok("place bob"));
  ASSERT_EQ(SPXGetImage(h, kAddress), 0);
  ASSERT_EQ(SPXGenChar(h, kAddress, 1), 0);
  EXPECT_EQ(SPXSearch(h, kAddress, 1, 0, 1000, &page, &score), 9);
  // A poor press fails its extraction.
  ASSERT_TRUE(sim_.ok("place bob 40"));
  ASSERT_EQ(SPXGetImage(h, kAddress), 0);
  EXPECT_EQ(SPXGenChar(h, kAddress, 1), 6);
}

TEST_P(ModsimEndToEnd, IdentifierAndForcedCodesReachTheLibrary) {
  Handle link;
  open(&link);
  ASSERT_TRUE(sim_.ok("uid desk-module-7"));
  unsigned char page0[32] = {};
  ASSERT_EQ(SPXReadInfo(link.h, kAddress, 0, page0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page0)), "desk-module-7");
  ASSERT_TRUE(sim_.ok("fail 0x01 3 2"));
  EXPECT_EQ(SPXGetImage(link.h, kAddress), 3);
  EXPECT_EQ(SPXGetImage(link.h, kAddress), 3);
  EXPECT_EQ(SPXGetImage(link.h, kAddress), 2);
  // A forced failure of a raw upload on USB is a failed upload, never a success.
  ASSERT_TRUE(sim_.ok("fail 0x08 13"));
  unsigned char tmpl[2048] = {};
  int length = 0;
  EXPECT_NE(SPXUpChar(link.h, kAddress, 1, tmpl, &length), 0);
  int count = -1;
  EXPECT_EQ(SPXTemplateNum(link.h, kAddress, &count), 0);  // the exchange after it is sound
  EXPECT_EQ(count, 0);
}

INSTANTIATE_TEST_SUITE_P(Links, ModsimEndToEnd, ::testing::Values(LinkCase{"usb", 0}, LinkCase{"serial", 1}),
                         [](const ::testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

TEST(ModsimControl, FingerLinesAndStatus) {
  TempMachine machine;
  Modsim sim(machine, ModsimLinks().usb());
  ASSERT_TRUE(sim.start()) << sim.error();
  EXPECT_EQ(sim.control("place carol 70"), "ok");
  EXPECT_NE(sim.control("status").find("finger=carol"), std::string::npos) << sim.control("status");
  EXPECT_EQ(sim.control("list fingers"), "ok placed=carol quality=70");
  EXPECT_EQ(sim.control("lift"), "ok");
  EXPECT_NE(sim.control("status").find("finger=none"), std::string::npos);
  EXPECT_EQ(sim.control("place").compare(0, 5, "error"), 0);
  EXPECT_EQ(sim.control("fail 300 1").compare(0, 5, "error"), 0);
  EXPECT_EQ(sim.control("list pages"), "ok 0");
}

TEST(ModsimControl, TheLibraryOutlivesTheProcessButTheFingerDoesNot) {
  TempMachine machine;
  std::string state;
  {
    Modsim sim(machine, ModsimLinks().usb());
    ASSERT_TRUE(sim.start()) << sim.error();
    state = sim.stateFile();
    Handle link;
    ASSERT_EQ(SPXOpenDeviceEx(&link.h, 0, 0, 0, 2, 0), 0);
    ASSERT_TRUE(sim.ok("place dave"));
    ASSERT_EQ(SPXEnroll(link.h, kAddress, nullptr), 0);
    EXPECT_EQ(sim.control("list"), "ok 1 0");
  }
  Modsim again(machine, ModsimLinks().usb(), state);
  ASSERT_TRUE(again.start()) << again.error();
  EXPECT_EQ(again.control("list"), "ok 1 0");
  EXPECT_EQ(again.control("list fingers"), "ok placed=none");
  Handle link;
  ASSERT_EQ(SPXOpenDeviceEx(&link.h, 0, 0, 0, 2, 0), 0);
  EXPECT_EQ(SPXIdentify(link.h, kAddress, nullptr), 2);
  ASSERT_TRUE(again.ok("place dave"));
  int page = -1;
  EXPECT_EQ(SPXIdentify(link.h, kAddress, &page), 0);
  EXPECT_EQ(page, 0);
}

}  // namespace
