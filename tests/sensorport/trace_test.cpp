#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <string>
#include <utility>
#include <vector>

#include "platform/tracepresenter.h"
#include "sensorport/sensorport.h"
#include "tests/support/machine_fixture.h"

namespace {

struct Shown {
  std::string caption;
  std::string text;
};

// Records every trace window instead of showing it.
class TraceRecorder {
 public:
  TraceRecorder() {
    platform::setTracePresenter([this](const std::string& c, const std::string& t) { shown.push_back({c, t}); });
  }
  ~TraceRecorder() {
    platform::setTracePresenter(nullptr);
    SPXEnableTestMsg(0, 0);
  }
  std::vector<Shown> shown;
};

const unsigned char kCommand[12] = {0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x1D, 0x00, 0x21};

TEST(PacketTrace, OffAtLoadShowsNothing) {
  testsupport::TempMachine machine;
  TraceRecorder rec;
  TestMsg(kCommand, 12, "iSendData", 0);
  TestMsg(kCommand, 12, "iGetData", 1);
  EXPECT_TRUE(rec.shown.empty());
}

TEST(PacketTrace, CommandPacketTextIsTitleLengthAndHexBytes) {
  testsupport::TempMachine machine;
  TraceRecorder rec;
  ASSERT_EQ(SPXEnableTestMsg(1, 0), 0);
  TestMsg(kCommand, 12, "iSendData", 0);
  ASSERT_EQ(rec.shown.size(), 1u);
  EXPECT_EQ(rec.shown[0].caption, "Send/Recv Data messge");
  EXPECT_EQ(rec.shown[0].text, "iSendData,长度=12\r\nEF 01 FF FF FF FF 01 00 03 1D 00 21 ");
}

TEST(PacketTrace, EachDirectionHasItsOwnSwitch) {
  testsupport::TempMachine machine;
  TraceRecorder rec;
  struct Case {
    int onSend, onReceive, isReceive;
    bool shown;
  } cases[] = {{0, 1, 0, false}, {0, 1, 1, true}, {1, 0, 1, false}, {1, 0, 0, true}, {5, 7, 1, true}, {0, 0, 1, false}};
  for (const Case& c : cases) {
    rec.shown.clear();
    SPXEnableTestMsg(c.onSend, c.onReceive);
    TestMsg(kCommand, 3, c.isReceive ? "iGetData" : "iSendData", c.isReceive);
    EXPECT_EQ(rec.shown.size(), c.shown ? 1u : 0u) << c.onSend << c.onReceive << c.isReceive;
  }
}

TEST(PacketTrace, EmptyPacketShowsOnlyTheFirstLine) {
  testsupport::TempMachine machine;
  TraceRecorder rec;
  SPXEnableTestMsg(1, 1);
  TestMsg(nullptr, 0, "iGetData", 1);
  TestMsg(kCommand, -5, "iGetData", 1);
  ASSERT_EQ(rec.shown.size(), 2u);
  EXPECT_EQ(rec.shown[0].text, "iGetData,长度=0\r\n");
  EXPECT_EQ(rec.shown[1].text, "iGetData,长度=-5\r\n");
}

TEST(PacketTrace, WithoutAPresenterTheTextGoesToStandardError) {
  testsupport::TempDir dir;
  const std::string path = dir.path("stderr.txt");
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 2);
  ::close(fd);
  SPXEnableTestMsg(1, 0);
  TestMsg(kCommand, 3, "iSendData", 0);
  SPXEnableTestMsg(0, 0);
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::ifstream f(path);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Send/Recv Data messge"), std::string::npos) << text;
  EXPECT_NE(text.find("iSendData,长度=3\r\nEF 01 FF "), std::string::npos) << text;
}

}  // namespace
