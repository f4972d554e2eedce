// EnrollBO against a simulated module on USB and the installed database.
#include "app/services/enrollbo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/fingerprintservice.h"
#include "tests/service/service_fixture.h"
#include "tests/support/modsim_fixture.h"

namespace {

class EnrollBOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.start()) << sim_.error();
    ASSERT_EQ(KOVA_Initialize("", 0), 0);
  }

  // Enrols a finger on the page through the SDK; its template as the module holds it.
  std::string enrolOnPage(int page, const std::string& finger) {
    EXPECT_TRUE(sim_.ok("place " + finger));
    EXPECT_EQ(KOVA_Enroll(page, nullptr), 0) << finger;
    EXPECT_TRUE(sim_.ok("lift"));
    std::vector<unsigned char> buffer(900, 0);
    unsigned char* storage = buffer.data();
    int length = 900;
    EXPECT_EQ(KOVA_ReadTemplate(page, &storage, &length), 0);
    return std::string(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(length));
  }

  std::vector<Finger> rowsOf(const std::string& sid, int hand, int finger) {
    std::vector<Finger> rows;
    for (const Finger& f : m_.db->fingerprintsOfSid(sid))
      if (f.handNo == hand && f.fingerNo == finger) rows.push_back(f);
    return rows;
  }

  testsupport::InstalledMachine m_{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
  testsupport::Modsim& sim_ = m_.sim();
};

TEST_F(EnrollBOTest, SavesTheTemplateOfThePage) {
  const int page = FingerPrintService::templateIdOf(m_.aliceSlot, 0, 2);
  std::string tmpl = enrolOnPage(page, "alice-index");
  EnrollBO bo(m_.db.get());
  ASSERT_TRUE(bo.saveEnrolledTemplate(page, m_.aliceSid, 0, 2));
  std::vector<Finger> rows = rowsOf(m_.aliceSid, 0, 2);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fpTemp, tmpl);
  EXPECT_EQ(rows[0].fpTemp.size(), 512u) << "a USB template";
}

TEST_F(EnrollBOTest, ReEnrollingReplacesTheRow) {
  const int page = FingerPrintService::templateIdOf(m_.aliceSlot, 1, 1);
  EnrollBO bo(m_.db.get());
  enrolOnPage(page, "first-finger");
  ASSERT_TRUE(bo.saveEnrolledTemplate(page, m_.aliceSid, 1, 1));
  ASSERT_EQ(KOVA_DeleteTemplate(page), 0);
  std::string second = enrolOnPage(page, "second-finger");
  ASSERT_TRUE(bo.saveEnrolledTemplate(page, m_.aliceSid, 1, 1));
  std::vector<Finger> rows = rowsOf(m_.aliceSid, 1, 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fpTemp, second);
  EXPECT_EQ(m_.db->fingerprintCount(), 1);
}

TEST_F(EnrollBOTest, AnUnreadableTemplateLeavesTheDatabaseAsItWas) {
  const int page = FingerPrintService::templateIdOf(m_.bobSlot, 0, 5);
  std::string kept = enrolOnPage(page, "bob-little");
  EnrollBO bo(m_.db.get());
  ASSERT_TRUE(bo.saveEnrolledTemplate(page, m_.bobSid, 0, 5));
  // An empty page cannot be read back.
  const int empty = FingerPrintService::templateIdOf(m_.bobSlot, 1, 5);
  EXPECT_FALSE(bo.saveEnrolledTemplate(empty, m_.bobSid, 0, 5));
  std::vector<Finger> rows = rowsOf(m_.bobSid, 0, 5);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fpTemp, kept);
  // Nor can any page while the module is gone.
  ASSERT_TRUE(sim_.ok("unplug"));
  EXPECT_FALSE(bo.saveEnrolledTemplate(page, m_.bobSid, 0, 5));
  EXPECT_EQ(rowsOf(m_.bobSid, 0, 5).size(), 1u);
}

}  // namespace
