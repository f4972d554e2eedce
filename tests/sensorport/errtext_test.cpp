#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "sensorport/sensorport.h"
#include "tests/support/machine_fixture.h"

namespace {

struct TextCase {
  int code;
  const char* english;
  const char* chinese;
};

// A spread of the table: module codes, the flash codes, the library's own and the default row.
const TextCase kCases[] = {
    {0, "Execute success", "执行成功"},
    {2, "There is no finger on the sensor", "传感器上没有手指"},
    {7, "Too little fingerprint character point ", "指纹特征点太少"},
    {16, "Delete templet failed ", "删除模板失败"},
    {28, "Specify notepad page error ", "记事本页码指定错误"},
    {30, "Enroll automatically error", "自动注册（enroll）失败"},
    {31, "Fingerprint library is full", "指纹库满"},
    {32, "Unknown error", "空操作"},
    {33, "Unknown error", "未知错误"},
    {240, "Have packet instruction later，make a response by 0xf0 after receive correctlly",
     "有后续数据包的指令，正确接收后用0xf0应答"},
    {241, "Have packet instruction later,make a response by 0xf1 ", "有后续数据包的指令，命令包用0xf1应答"},
    {246, "Burn flash failed when burning internal flash", "表示烧写内部FLASH时，烧写FLASH失败"},
    {247, "Unknown error", "未知错误"},
    {-1, "Send package error", "发送数据包失败"},
    {-2, "Receive package error", "接收数据包失败"},
    {-3, "check sum value error", "校验和错"},
    {-4, "Buffer ID outside or Invalid flash templet ID", "缓冲区号超出范围或flash模板号无效"},
    {-7, "Specified file is not exisit", "指定文件不存在"},
    {-9, "Allocate memory error", "内存分配失败"},
    {-10, "Unknown error", "未知错误"},
};

TEST(ResultText, EnglishUnlessTheSystemLanguageIsSimplifiedChinese) {
  testsupport::TempMachine machine;
  for (const char* lang : {"1033", "1028", "2052", "0"}) {
    ASSERT_TRUE(platform::setMachineValue("defaultLangId", lang));
    const bool chinese = std::string(lang) == "2052";
    for (const TextCase& c : kCases)
      EXPECT_EQ(std::string(SPXErr2Str(c.code)), chinese ? c.chinese : c.english)
          << "code " << c.code << " lang " << lang;
  }
}

TEST(ResultText, EveryModuleCodeHasItsOwnText) {
  testsupport::TempMachine machine;
  for (const char* lang : {"1033", "2052"}) {
    ASSERT_TRUE(platform::setMachineValue("defaultLangId", lang));
    const std::string unknown = SPXErr2Str(1000);
    for (int code = 0; code <= 31; ++code) EXPECT_NE(SPXErr2Str(code), unknown) << code;
    for (int code = 240; code <= 246; ++code) EXPECT_NE(SPXErr2Str(code), unknown) << code;
    for (int code = -9; code <= -1; ++code) EXPECT_NE(SPXErr2Str(code), unknown) << code;
  }
}

TEST(ResultText, EachCallOverwritesTheReturnedText) {
  testsupport::TempMachine machine;
  ASSERT_TRUE(platform::setMachineValue("defaultLangId", "1033"));
  const char* first = SPXErr2Str(0);
  const char* second = SPXErr2Str(-3);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "check sum value error");
}

}  // namespace
