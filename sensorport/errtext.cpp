// Result texts of the module commands, in English and in Chinese (chosen by the machine's
// system default language id).
#include <cstdio>
#include <cstring>

#include "platform/machine.h"
#include "sensorport/sensorport.h"

namespace {

struct ResultText {
  int code;
  const char* english;
  const char* chinese;
};

// The texts are kept exactly as the module's tools show them, trailing blanks included.
constexpr ResultText kTexts[] = {
    {0, "Execute success", "执行成功"},
    {1, "Receive package error", "数据包接收错误"},
    {2, "There is no finger on the sensor", "传感器上没有手指"},
    {3, "Enroll finger print image error", "录入指纹图象失败"},
    {4, "Too thin fingerprint", "指纹太淡"},
    {5, "Too faint fingerprint", "指纹太糊"},
    {6, "Too disorderly fingerprint", "指纹太乱"},
    {7, "Too little fingerprint character point ", "指纹特征点太少"},
    {8, "No matching fingerprint", "指纹不匹配"},
    {9, "No fingerprint searched", "没搜索到指纹"},
    {10, "Combine character error", "特征合并失败"},
    {11, "Address number is out of fingerprint range", "地址号超出指纹库范围"},
    {12, "Read templet from fingerprint library error", "从指纹库读模板出错"},
    {13, "Upload character failed", "上传特征失败"},
    {14, "Module can't receive succedent package", "模块不能接收后续数据包"},
    {15, "Upload image failed", "上传图象失败"},
    {16, "Delete templet failed ", "删除模板失败"},
    {17, "Clear fingerprint failed", "清空指纹库失败"},
    {18, "Can't go into dormancy", "不能进入休眠"},
    {19, "Password error", "口令不正确"},
    {20, "Reset system error", "系统复位失败"},
    {21, "Invalid fingerprint image", "无效指纹图象"},
    {22, "Update online failed", "在线升级失败"},
    {23, "Must move finger!", "残留或未移动"},
    {24, "Indicate that read or write Flash error", "表示读写FLASH出错"},
    {25, "Undefined error", "未定义错误"},
    {26, "Invalid register number", "无效寄存器号"},
    {27, "Number of set register content error", "寄存器设定内容错误号"},
    {28, "Specify notepad page error ", "记事本页码指定错误"},
    {29, "Operate port error", "端口操作失败"},
    {30, "Enroll automatically error", "自动注册（enroll）失败"},
    {31, "Fingerprint library is full", "指纹库满"},
    {32, nullptr, "空操作"},  // no English text of its own: the default one
    {240, "Have packet instruction later，make a response by 0xf0 after receive correctlly",
     "有后续数据包的指令，正确接收后用0xf0应答"},
    {241, "Have packet instruction later,make a response by 0xf1 ", "有后续数据包的指令，命令包用0xf1应答"},
    {242, "Check sum value error when burning internal flash", "表示烧写内部FLASH时，校验和错误"},
    {243, "Packet identifier error when burning internal flash", "表示烧写内部FLASH时，包标识错误"},
    {244, "Packet size error when burning internal flash", "表示烧写内部FLASH时，包长度错误"},
    {245, "Too long code size when burning internal flash", "表示烧写内部FLASH时，代码长度太长"},
    {246, "Burn flash failed when burning internal flash", "表示烧写内部FLASH时，烧写FLASH失败"},
    {-1, "Send package error", "发送数据包失败"},
    {-2, "Receive package error", "接收数据包失败"},
    {-3, "check sum value error", "校验和错"},
    {-4, "Buffer ID outside or Invalid flash templet ID", "缓冲区号超出范围或flash模板号无效"},
    {-5, "Invalid security level", "安全等级无效"},
    {-6, "Create specified file error", "生成指定文件失败"},
    {-7, "Specified file is not exisit", "指定文件不存在"},
    {-8, "Invalid file size", "文件大小不合法"},
    {-9, "Allocate memory error", "内存分配失败"},
};
constexpr const char* kUnknownEnglish = "Unknown error";
constexpr const char* kUnknownChinese = "未知错误";
constexpr int kChineseLangId = 2052;

// Each thread gets its own buffer; a call overwrites the text of the previous one.
thread_local char t_text[256];

}  // namespace

extern "C" SPX_API const char* SPXErr2Str(int code) {
  const bool chinese = platform::machineInfo().defaultLangId == kChineseLangId;
  const char* text = chinese ? kUnknownChinese : kUnknownEnglish;
  for (const ResultText& t : kTexts) {
    if (t.code != code) continue;
    const char* chosen = chinese ? t.chinese : t.english;
    if (chosen) text = chosen;
    break;
  }
  std::snprintf(t_text, sizeof t_text, "%s", text);
  return t_text;
}
