// The logon-screen texts in the language chosen in the desktop program: <installPath>\Cred\lang\
// lang.ini names the language code (key "lang"), <code>.ini holds the texts. A texts file that
// starts with a UTF-8 byte order mark is read as UTF-8, any other in the machine's ANSI code page.
// Every caller passes its default, so a missing file or key never leaves a text empty.
#pragma once

#include <string>

#include "credprov/ini.h"

namespace credprov {

class LangTexts {
 public:
  // The process-wide object, loaded on first use (safe from any thread).
  static LangTexts& instance();

  // The text of key, or fallback when the key is missing.
  std::u16string text(const char* key, const std::u16string& fallback) const;

  // Loads from the language folder (a Linux path); used by instance() with <installPath>/Cred/lang.
  void loadFrom(const std::string& langFolder);
  // The language code in use after loading.
  const std::string& code() const { return code_; }

  LangTexts() = default;

 private:
  INI::File file_;
  std::string code_;
  bool utf8_ = false;
};

// True for a plain language code: 1 to 16 ASCII letters, digits, "-" or "_".
bool isPlainLanguageCode(const std::string& code);

// The keys and their defaults.
namespace texts {
extern const char* const kPrepareDevice;
extern const char* const kDeviceNoFingerprint;
extern const char* const kAskForFingerprint;
extern const char* const kLookingFor;
extern const char* const kLogonComputerUnset;
extern const char* const kHelloUser;
extern const char* const kNoUser;
extern const char* const kRetryOrAnother;
extern const char* const kNewDevice;
extern const char* const kNoDevice;
extern const char* const kPasswordInvalid;
extern const char* const kPasswordIncorrect;
// The built-in default of a key ("" for an unknown key).
std::u16string defaultText(const char* key);
// text(key, defaultText(key)) of the process-wide object.
std::u16string get(const char* key);
}  // namespace texts

}  // namespace credprov
