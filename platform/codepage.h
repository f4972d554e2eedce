// Text conversion between byte strings in a Windows code page and UTF-16 (char16_t), with
// iconv. The process locale is never touched, so threads may convert at the same time.
// Code page numbers are Windows': 936 (GBK), 950, 932, 949, 1250-1258, 437, 65001 (UTF-8), ...
#pragma once

#include <string>

namespace platform {

// The machine's ANSI code page (machine.ini ansiCodePage).
int ansiCodePage();

// From bytes in the machine's ANSI code page to UTF-16 (MultiByteToWideChar with CP_ACP).
// Byte sequences the code page does not define become U+FFFD.
std::u16string toWide(const std::string& bytes);
// From UTF-16 to the machine's ANSI code page (WideCharToMultiByte with CP_ACP). Characters the
// code page cannot hold become "?".
std::string toMultiByte(const std::u16string& text);

// The same with an explicit code page.
std::u16string toWide(const std::string& bytes, int codePage);
std::string toMultiByte(const std::u16string& text, int codePage);

// UTF-8 <-> UTF-16 (code page 65001).
std::u16string utf8ToUtf16(const std::string& utf8);
std::string utf16ToUtf8(const std::u16string& text);

// The iconv name of a code page ("GBK" for 936, "CP1252" for 1252, ...); "" when unknown.
std::string iconvCharsetName(int codePage);

}  // namespace platform
