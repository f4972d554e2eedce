#include <gtest/gtest.h>

#include <clocale>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/machine.h"
#include "tests/support/machine_fixture.h"

namespace {

// "正在查找" in GBK.
const std::string kGbk = "\xd5\xfd\xd4\xda\xb2\xe9\xd5\xd2";

TEST(CodePage, GbkRoundTripOnAChineseMachine) {
  testsupport::TempMachine m;
  ASSERT_EQ(platform::ansiCodePage(), 936);
  EXPECT_EQ(platform::toWide(kGbk), u"正在查找");
  EXPECT_EQ(platform::toMultiByte(u"正在查找"), kGbk);
  EXPECT_EQ(platform::toWide("C:\\Program Files\\x"), u"C:\\Program Files\\x");
  EXPECT_EQ(platform::toWide(""), u"");
}

TEST(CodePage, FollowsTheMachineCodePage) {
  testsupport::TempMachine m;
  ASSERT_TRUE(platform::setMachineValue("ansiCodePage", "1252"));
  EXPECT_EQ(platform::toMultiByte(u"caf\u00e9"), "caf\xe9");
  EXPECT_EQ(platform::toWide("caf\xe9"), u"caf\u00e9");
}

TEST(CodePage, UnconvertibleTextIsReplacedNotDropped) {
  struct Case {
    std::u16string text;
    int codePage;
    std::string bytes;
  } cases[] = {
      {u"a\u4e2db", 1252, "a?b"},
      {u"\u00e9", 936, "\xa8\xa6"},
      {u"\U0001F600x", 936, "?x"},
      {u"x\xd800y", 65001, "x?y"},  // a lone surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(platform::toMultiByte(c.text, c.codePage), c.bytes) << c.codePage;
  // A byte that starts a GBK pair with nothing after it.
  EXPECT_EQ(platform::toWide("ab\xd5", 936), u"ab\ufffd");
  EXPECT_EQ(platform::toWide("a\xff"
                             "b",
                             65001),
            u"a\ufffdb");
}

TEST(CodePage, Utf8AndNames) {
  EXPECT_EQ(platform::utf16ToUtf8(u"正在查找"), "正在查找");
  EXPECT_EQ(platform::utf8ToUtf16("正在查找"), u"正在查找");
  EXPECT_EQ(platform::iconvCharsetName(936), "GBK");
  EXPECT_EQ(platform::iconvCharsetName(1251), "CP1251");
  EXPECT_EQ(platform::iconvCharsetName(12345), "");
}

TEST(CodePage, ThreadsConvertWithTheirOwnCodePageAndLeaveTheLocale) {
  std::string before = std::setlocale(LC_ALL, nullptr);
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 300; ++i) {
        if (t % 2 == 0) {
          if (platform::toWide(kGbk, 936) != u"正在查找") ++failures[t];
        } else {
          if (platform::toMultiByte(u"caf\u00e9", 1252) != "caf\xe9") ++failures[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << t;
  EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
}

}  // namespace
