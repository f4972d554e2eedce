// Argument checks come before anything is sent: with no link at all they give their own code,
// while the same call with valid arguments fails only at sending (-1).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "sensorport/sensorport.h"

namespace {

struct CheckCase {
  const char* name;
  std::function<int(SPXHandle)> bad;
  int expected;
  std::function<int(SPXHandle)> good;  // the same call with valid arguments
};

TEST(ArgumentChecks, RefusedBeforeTheLinkIsUsed) {
  unsigned char buf[4096] = {};
  int a = 0, b = 0;
  const unsigned A = 0xFFFFFFFF;
  const std::vector<CheckCase> cases = {
      {"search buffer 0", [&](SPXHandle h) { return SPXSearch(h, A, 0, 0, 1000, &a, &b); }, -4,
       [&](SPXHandle h) { return SPXSearch(h, A, 1, 0, 1000, &a, &b); }},
      {"search buffer 4", [&](SPXHandle h) { return SPXSearch(h, A, 4, 0, 1000, &a, &b); }, -4,
       [&](SPXHandle h) { return SPXSearch(h, A, 3, 0, 1000, &a, &b); }},
      {"search start -1", [&](SPXHandle h) { return SPXSearch(h, A, 1, -1, 10, &a, &b); }, -4, nullptr},
      {"search count -1", [&](SPXHandle h) { return SPXSearch(h, A, 1, 0, -1, &a, &b); }, -4, nullptr},
      {"high-speed buffer 4", [&](SPXHandle h) { return SPXHighSpeedSearch(h, A, 4, 0, 10, &a, &b); }, -4,
       [&](SPXHandle h) { return SPXHighSpeedSearch(h, A, 2, 0, 10, &a, &b); }},
      {"store buffer 0", [&](SPXHandle h) { return SPXStoreChar(h, A, 0, 5); }, -4,
       [&](SPXHandle h) { return SPXStoreChar(h, A, 1, 5); }},
      {"store page -1", [&](SPXHandle h) { return SPXStoreChar(h, A, 1, -1); }, -4, nullptr},
      {"load buffer 0", [&](SPXHandle h) { return SPXLoadChar(h, A, 0, 5); }, -4,
       [&](SPXHandle h) { return SPXLoadChar(h, A, 2, 5); }},
      {"delete count 0", [&](SPXHandle h) { return SPXDelChar(h, A, 3, 0); }, -4,
       [&](SPXHandle h) { return SPXDelChar(h, A, 3, 1); }},
      {"delete start -1", [&](SPXHandle h) { return SPXDelChar(h, A, -1, 4); }, -4, nullptr},
      {"down char no data", [&](SPXHandle h) { return SPXDownChar(h, A, 1, nullptr, 512); }, -4, nullptr},
      {"down char length 0", [&](SPXHandle h) { return SPXDownChar(h, A, 1, buf, 0); }, -4, nullptr},
      {"down char buffer 0", [&](SPXHandle h) { return SPXDownChar(h, A, 0, buf, 512); }, -4, nullptr},
      {"burn code unconfirmed", [&](SPXHandle h) { return SPXBurnCode(h, A, 1, 0, 0); }, -2,
       [&](SPXHandle h) { return SPXBurnCode(h, A, 1, 1, 0); }},
      {"update online unconfirmed", [&](SPXHandle h) { return SPXUpdatOnline(h, A, 0, 0); }, -2, nullptr},
      {"parameter table no buffer", [&](SPXHandle h) { return SPXReadParTable(h, A, nullptr); }, -2,
       [&](SPXHandle h) { return SPXReadParTable(h, A, buf); }},
      {"random data no buffer", [&](SPXHandle h) { return SPXGetRandomData(h, A, nullptr); }, -1, nullptr},
      {"write notepad no data", [&](SPXHandle h) { return SPXWriteInfo(h, A, 1, nullptr); }, -1, nullptr},
      {"read notepad no buffer", [&](SPXHandle h) { return SPXReadInfo(h, A, 1, nullptr); }, -1, nullptr},
      {"index table no buffer", [&](SPXHandle h) { return SPXReadIndexTable(h, A, 0, nullptr); }, -1, nullptr},
      {"firmware no data", [&](SPXHandle h) { return SPXDownElfData(h, A, 0, nullptr, 10, 0, nullptr); }, -2,
       [&](SPXHandle h) { return SPXDownElfData(h, A, 0, buf, 10, 0, nullptr); }},
      {"firmware length 0", [&](SPXHandle h) { return SPXDownElfDataX(h, A, 0, buf, 0, 0, nullptr); }, -2, nullptr},
      {"image upload no buffer", [&](SPXHandle h) { return SPXUpImage(h, A, nullptr, &a); }, -1, nullptr},
      {"image download no image", [&](SPXHandle h) { return SPXDownImage(h, A, nullptr, 73728); }, -2, nullptr},
      {"caller block of 2 bytes", [&](SPXHandle h) { return SPX_SB(h, A, buf, 2, buf, &a, 1); }, -1, nullptr},
      {"caller block over 350 bytes", [&](SPXHandle h) { return SPX_SB(h, A, buf, 351, buf, &a, 1); }, -1, nullptr},
  };
  for (SPXHandle h : {static_cast<SPXHandle>(nullptr), SPX_INVALID_HANDLE}) {
    for (const CheckCase& c : cases) {
      EXPECT_EQ(c.bad(h), c.expected) << c.name;
      if (c.good) EXPECT_EQ(c.good(h), -1) << c.name << " (valid arguments)";
    }
  }
}

TEST(ArgumentChecks, CallerBlockClearsTheReplyLength) {
  unsigned char block[2] = {0xEF, 0x01};
  int length = 55;
  EXPECT_EQ(SPX_SB(nullptr, 0, block, 2, nullptr, &length, 0), -1);
  EXPECT_EQ(length, 0);
}

TEST(ArgumentChecks, ProgressTestCountsInStepsOfFive) {
  std::vector<int> seen;
  SPXProgressWindow window{[](void* ctx, int percent) { static_cast<std::vector<int>*>(ctx)->push_back(percent); },
                           &seen};
  EXPECT_EQ(SPXTestPro(nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(SPXTestPro(nullptr, 0, &window, 0), 0);
  std::vector<int> expected = {0};
  for (int p = 0; p <= 100; p += 5) expected.push_back(p);
  EXPECT_EQ(seen, expected);
}

}  // namespace
