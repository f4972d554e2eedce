// Session notifications: the message line, `tessaly-machine session-event` and the receivers of
// a session.
#include "platform/sessionnotify.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace {

struct Inbox {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<platform::WindowMessage> messages;
  void add(const platform::WindowMessage& m) {
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back(m);
    changed.notify_all();
  }
  bool waitCount(size_t n, int ms = 5000) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return messages.size() >= n; });
  }
};

int sessionEvent(const std::vector<std::string>& args, std::string* out) {
  return testsupport::runTool(testsupport::toolPath("tessaly-machine"), args, out);
}

TEST(WindowMessageLine, ParsesWhatItFormatsAndRejectsTheRest) {
  platform::WindowMessage m;
  m.message = platform::WM_WTSSESSION_CHANGE;
  m.wParam = 7;
  m.lParam = 3;
  EXPECT_EQ(platform::formatWindowMessage(m), "msg=0x02B1 wparam=7 lparam=3");
  platform::WindowMessage back;
  ASSERT_TRUE(platform::parseWindowMessage(platform::formatWindowMessage(m), &back));
  EXPECT_EQ(back.message, m.message);
  EXPECT_EQ(back.wParam, m.wParam);
  EXPECT_EQ(back.lParam, m.lParam);
  for (const char* bad : {"", "msg=0x2B1", "msg=0x2B1 wparam=7", "msg=0x2B1 wparam=7 lparam=1 extra",
                          "key pid=1 vk=0x1B", "msg=zz wparam=1 lparam=1"}) {
    platform::WindowMessage untouched;
    untouched.message = 42;
    EXPECT_FALSE(platform::parseWindowMessage(bad, &untouched)) << bad;
    EXPECT_EQ(untouched.message, 42u) << bad;
  }
}

TEST(SessionEventTool, EachEventReachesEveryReceiverOfTheSessionOnly) {
  testsupport::TempMachine machine;
  Inbox first, second, other;
  auto a = platform::SessionNotifyReceiver::open([&](const platform::WindowMessage& m) { first.add(m); }, 1);
  auto b = platform::SessionNotifyReceiver::open([&](const platform::WindowMessage& m) { second.add(m); }, 1);
  auto c = platform::SessionNotifyReceiver::open([&](const platform::WindowMessage& m) { other.add(m); }, 2);
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a->path(), b->path());

  const std::vector<std::pair<std::string, int>> events = {
      {"lock", 7},  {"unlock", 8}, {"disconnect", 2},     {"connect", 1},
      {"logon", 5}, {"logoff", 6}, {"remote-connect", 3}, {"remote-disconnect", 4}};
  for (const auto& e : events) {
    std::string out;
    ASSERT_EQ(sessionEvent({"session-event", e.first, "--session", "1"}, &out), 0) << out;
    EXPECT_NE(out.find("receivers=2"), std::string::npos) << out;
  }
  ASSERT_TRUE(first.waitCount(events.size()));
  ASSERT_TRUE(second.waitCount(events.size()));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(first.messages[i].message, platform::WM_WTSSESSION_CHANGE);
    EXPECT_EQ(first.messages[i].wParam, static_cast<uint64_t>(events[i].second)) << events[i].first;
    EXPECT_EQ(first.messages[i].lParam, 1);
  }
  EXPECT_FALSE(other.waitCount(1, 200)) << "another session's receiver got the events";
}

TEST(SessionEventTool, DefaultsToTheConsoleSessionAndSkipsAGoneReceiver) {
  testsupport::TempMachine machine;
  Inbox inbox;
  std::string gonePath;
  {
    auto gone = platform::SessionNotifyReceiver::open([](const platform::WindowMessage&) {});
    ASSERT_TRUE(gone);
    gonePath = gone->path();
  }
  auto live = platform::SessionNotifyReceiver::open([&](const platform::WindowMessage& m) { inbox.add(m); });
  ASSERT_TRUE(live);
  std::string out;
  ASSERT_EQ(sessionEvent({"session-event", "lock"}, &out), 0) << out;
  EXPECT_NE(out.find("receivers=1"), std::string::npos) << out;
  ASSERT_TRUE(inbox.waitCount(1));
  EXPECT_EQ(inbox.messages[0].lParam, platform::currentSessionId());
}

TEST(SessionEventTool, NoReceiversIsNotAnError) {
  testsupport::TempMachine machine;
  std::string out;
  EXPECT_EQ(sessionEvent({"session-event", "unlock", "--session", "5"}, &out), 0) << out;
  EXPECT_NE(out.find("receivers=0"), std::string::npos) << out;
}

TEST(SessionEventTool, BadUsageFailsWithTwo) {
  testsupport::TempMachine machine;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"session-event"},
                                             {"session-event", "sleep"},
                                             {"session-event", "lock", "unlock"},
                                             {"session-event", "lock", "--session", "x"},
                                             {"session-event", "lock", "--session", "-1"},
                                             {"session-event", "lock", "--session", "../../etc"}}) {
    std::string out;
    EXPECT_EQ(sessionEvent(args, &out), 2) << args.back() << ": " << out;
  }
}

}  // namespace
