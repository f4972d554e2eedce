#include "credprov/langtexts.h"

#include <cstring>
#include <fstream>

#include "credprov/helpers.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace credprov {

namespace texts {
const char* const kPrepareDevice = "PrepareDevice";
const char* const kDeviceNoFingerprint = "DeviceNoFingerprint";
const char* const kAskForFingerprint = "AskForFingerprint";
const char* const kLookingFor = "LookingFor";
const char* const kLogonComputerUnset = "LogonComputerUnset";
const char* const kHelloUser = "HelloUser";
const char* const kNoUser = "NoUser";
const char* const kRetryOrAnother = "RetryOrAnother";
const char* const kNewDevice = "NewDevice";
const char* const kNoDevice = "NoDevice";
const char* const kPasswordInvalid = "PasswordInvalid";
const char* const kPasswordIncorrect = "PasswordIncorrect";

namespace {
struct Default {
  const char* key;
  const char16_t* text;
};
const Default kDefaults[] = {
    {"PrepareDevice", u"温馨提示：可刷指纹登录电脑,正在准备指纹仪"},
    {"DeviceNoFingerprint", u"温馨提示：该指纹设备里无指纹数据，请使用密码登录后，在Tessaly里登记指纹..."},
    {"AskForFingerprint", u"请刷指纹验证登录..."},
    {"LookingFor", u"正在查找"},
    {"LogonComputerUnset", u"你好，%s。您未开启指纹登录电脑，请在Tessaly里设置。"},
    {"HelloUser", u"你好，%s"},
    {"NoUser", u"找不到该指纹对应的用户，请换一个手指。"},
    {"RetryOrAnother", u"请重试或者换个手指..."},
    {"NewDevice", u"温馨提示：检测到新指纹设备，用密码登录后，开启Tessaly初始化该设备。"},
    {"NoDevice", u"找不到指纹仪，请插入指纹仪或请使用密码登录。"},
    {"PasswordInvalid",
     u"Tessaly温馨提示：您的指纹所关联的开机密码已经失效，请到[Tessaly->设置->账号信息]更新电脑密码。"},
    {"PasswordIncorrect", u"用户和密码不匹配，请检查用户名和密码"},
};
}  // namespace

std::u16string defaultText(const char* key) {
  for (const Default& d : kDefaults)
    if (key && std::strcmp(d.key, key) == 0) return d.text;
  return std::u16string();
}

std::u16string get(const char* key) { return LangTexts::instance().text(key, defaultText(key)); }
}  // namespace texts

bool isPlainLanguageCode(const std::string& code) {
  if (code.empty() || code.size() > 16) return false;
  for (char c : code) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace {
bool startsWithUtf8Bom(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char b[3] = {0, 0, 0};
  return in.read(b, 3) && static_cast<unsigned char>(b[0]) == 0xEF && static_cast<unsigned char>(b[1]) == 0xBB &&
         static_cast<unsigned char>(b[2]) == 0xBF;
}
}  // namespace

LangTexts& LangTexts::instance() {
  // Made once, also when the logon thread and the logon UI's thread ask at the same time.
  static LangTexts* texts = [] {
    auto* t = new LangTexts;
    std::string install = installPathValue();
    if (!install.empty()) t->loadFrom(platform::linuxPath(install + "\\Cred\\lang"));
    return t;
  }();
  return *texts;
}

void LangTexts::loadFrom(const std::string& langFolder) {
  std::string code;
  if (file_.load(langFolder + "/lang.ini", true))
    code = file_.get("lang").str();
  else
    file_.clear();
  // The code names a file in the language folder: anything but a plain code (a path, "..") is
  // not used.
  if (!isPlainLanguageCode(code)) code = systemLanguageCode();
  code_ = code;
  std::string textsPath = langFolder + "/" + code + ".ini";
  utf8_ = startsWithUtf8Bom(textsPath);
  file_.load(textsPath, false);
}

std::u16string LangTexts::text(const char* key, const std::u16string& fallback) const {
  INI::Value v = file_.get(key ? key : "");
  if (v.isNull()) return fallback;
  return utf8_ ? platform::utf8ToUtf16(v.str()) : toWide(v.str());
}

}  // namespace credprov
