// Result texts of the module commands, in English and in Chinese (chosen by the machine's
// system default language id).
#include <cstdio>
#include <cstring>

#include "platform/machine.h"
#include "sensorport/codes.h"
#include "sensorport/sensorport.h"

using namespace sensorport;

namespace {

struct ResultText {
  int code;
  const char* english;
  const char* chinese;
};

// The texts are kept exactly as the module's tools show them, trailing blanks included.
constexpr ResultText kTexts[] = {
    {kResultOk, "Execute success", "执行成功"},
    {kResultPacketError, "Receive package error", "数据包接收错误"},
    {kResultNoFinger, "There is no finger on the sensor", "传感器上没有手指"},
    {kResultCaptureFailed, "Enroll finger print image error", "录入指纹图象失败"},
    {kResultTooThin, "Too thin fingerprint", "指纹太淡"},
    {kResultTooFaint, "Too faint fingerprint", "指纹太糊"},
    {kResultTooDisorderly, "Too disorderly fingerprint", "指纹太乱"},
    {kResultTooFewPoints, "Too little fingerprint character point ", "指纹特征点太少"},
    {kResultNoMatch, "No matching fingerprint", "指纹不匹配"},
    {kResultNotFound, "No fingerprint searched", "没搜索到指纹"},
    {kResultMergeFailed, "Combine character error", "特征合并失败"},
    {kResultPageRange, "Address number is out of fingerprint range", "地址号超出指纹库范围"},
    {kResultReadPageFailed, "Read templet from fingerprint library error", "从指纹库读模板出错"},
    {kResultUploadCharFailed, "Upload character failed", "上传特征失败"},
    {kResultNoFollowingPacket, "Module can't receive succedent package", "模块不能接收后续数据包"},
    {kResultUploadImageFailed, "Upload image failed", "上传图象失败"},
    {kResultDeleteFailed, "Delete templet failed ", "删除模板失败"},
    {kResultClearFailed, "Clear fingerprint failed", "清空指纹库失败"},
    {kResultSleepFailed, "Can't go into dormancy", "不能进入休眠"},
    {kResultPasswordError, "Password error", "口令不正确"},
    {kResultResetFailed, "Reset system error", "系统复位失败"},
    {kResultInvalidImage, "Invalid fingerprint image", "无效指纹图象"},
    {kResultUpdateFailed, "Update online failed", "在线升级失败"},
    {kResultMustMoveFinger, "Must move finger!", "残留或未移动"},
    {kResultFlashError, "Indicate that read or write Flash error", "表示读写FLASH出错"},
    {kResultUndefined, "Undefined error", "未定义错误"},
    {kResultBadRegister, "Invalid register number", "无效寄存器号"},
    {kResultBadRegisterValue, "Number of set register content error", "寄存器设定内容错误号"},
    {kResultNotepadPage, "Specify notepad page error ", "记事本页码指定错误"},
    {kResultPortFailed, "Operate port error", "端口操作失败"},
    {kResultEnrollFailed, "Enroll automatically error", "自动注册（enroll）失败"},
    {kResultLibraryFull, "Fingerprint library is full", "指纹库满"},
    {kResultNoOperation, nullptr, "空操作"},  // no English text of its own: the default one
    {kResultMoreData, "Have packet instruction later，make a response by 0xf0 after receive correctlly",
     "有后续数据包的指令，正确接收后用0xf0应答"},
    {kResultMoreCommand, "Have packet instruction later,make a response by 0xf1 ",
     "有后续数据包的指令，命令包用0xf1应答"},
    {kResultBurnChecksum, "Check sum value error when burning internal flash", "表示烧写内部FLASH时，校验和错误"},
    {kResultBurnPacketId, "Packet identifier error when burning internal flash", "表示烧写内部FLASH时，包标识错误"},
    {kResultBurnSize, "Packet size error when burning internal flash", "表示烧写内部FLASH时，包长度错误"},
    {kResultBurnTooLong, "Too long code size when burning internal flash", "表示烧写内部FLASH时，代码长度太长"},
    {kResultBurnFailed, "Burn flash failed when burning internal flash", "表示烧写内部FLASH时，烧写FLASH失败"},
    {kResultSendFailed, "Send package error", "发送数据包失败"},
    {kResultReceiveFailed, "Receive package error", "接收数据包失败"},
    {kResultBadReply, "check sum value error", "校验和错"},
    {kResultBadArgument, "Buffer ID outside or Invalid flash templet ID", "缓冲区号超出范围或flash模板号无效"},
    {kResultBadSecurityLevel, "Invalid security level", "安全等级无效"},
    {kResultFileCreate, "Create specified file error", "生成指定文件失败"},
    {kResultFileOpen, "Specified file is not exisit", "指定文件不存在"},
    {kResultFileSize, "Invalid file size", "文件大小不合法"},
    {kResultNoMemory, "Allocate memory error", "内存分配失败"},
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
