#include <gtest/gtest.h>

#include "app/services/fingerprintservice.h"

namespace {

TEST(TemplatePages, FingersMapToTheirPages) {
  struct Case {
    int slot, hand, finger, page;
  } cases[] = {
      {0, 0, 5, 1},
      {0, 0, 1, 5},
      {0, 1, 1, 6},
      {0, 1, 5, 10},
      {3, 0, 1, 35},
      {3, 1, 1, 36},
      {3, 0, 2, 34},
      {3, 1, 4, 39},
      {98, 1, 5, 990},
      {99, 0, 5, 991},
      {99, 1, 4, 999},
      // beyond the module's last page 999: kept on the otherwise unused page 0
      {99, 1, 5, 0},
      {3, 2, 1, -1},
      {3, -1, 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FingerPrintService::templateIdOf(c.slot, c.hand, c.finger), c.page)
        << c.slot << "/" << c.hand << "/" << c.finger;
}

TEST(TemplatePages, DecodingIsTheInverseOverEveryPage) {
  for (int slot = 0; slot < 100; ++slot)
    for (int hand = 0; hand < 2; ++hand)
      for (int finger = 1; finger <= 5; ++finger) {
        int page = FingerPrintService::templateIdOf(slot, hand, finger);
        ASSERT_GE(page, 0);
        ASSERT_LT(page, KOVA_PAGE_COUNT) << "outside the module's searched pages";
        TemplateLocation loc = FingerPrintService::decodeTemplateId(page);
        EXPECT_EQ(loc.userIndex, slot) << page;
        EXPECT_EQ(loc.hand, hand) << page;
        EXPECT_EQ(loc.finger, finger) << page;
      }
}

TEST(TemplatePages, DecodesTheEdgePages) {
  struct Case {
    int page, slot, hand, finger;
  } cases[] = {
      {10, 0, 1, 5}, {11, 1, 0, 5}, {1000, 99, 1, 5}, {0, 99, 1, 5}, {1, 0, 0, 5}, {5, 0, 0, 1}, {6, 0, 1, 1},
  };
  for (const Case& c : cases) {
    TemplateLocation loc = FingerPrintService::decodeTemplateId(c.page);
    EXPECT_EQ(loc.userIndex, c.slot) << c.page;
    EXPECT_EQ(loc.hand, c.hand) << c.page;
    EXPECT_EQ(loc.finger, c.finger) << c.page;
  }
}

TEST(TemplatePages, FingerNames) {
  EXPECT_EQ(FingerPrintService::fingerName(0, 1), QString::fromUtf8("左手拇指"));
  EXPECT_EQ(FingerPrintService::fingerName(1, 4), QString::fromUtf8("右手无名指"));
  EXPECT_EQ(FingerPrintService::fingerName(1, 5), QString::fromUtf8("右手尾指"));
  EXPECT_EQ(FingerPrintService::fingerName(0, 2), QString::fromUtf8("左手食指"));
  EXPECT_EQ(FingerPrintService::fingerName(1, 3), QString::fromUtf8("右手中指"));
  EXPECT_EQ(FingerPrintService::fingerName(2, 3), QString::fromUtf8("中指"));
  EXPECT_EQ(FingerPrintService::fingerName(0, 6), QString::fromUtf8("左手"));
  EXPECT_EQ(FingerPrintService::fingerName(-1, 0), QString());
}

}  // namespace
