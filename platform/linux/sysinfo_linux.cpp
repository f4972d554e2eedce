/*
 * Answers Windows-style system queries from machineInfo() and carries debug text to a log file or
 * standard error. The wide debug call converts its text to UTF-8 and hands it to the narrow one,
 * which picks the destination. No state is kept here between calls.
 */
#include "platform/sysinfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/linux/fdwrite_linux.h"
#include "platform/machine.h"

namespace platform {

namespace {

// Null gives an empty string. Reading s[i + 1] stays in bounds because s[i] is nonzero there, so
// the next unit is at worst the terminator.
std::string utf8Of(LPCWSTR s) {
  std::string out;
  if (!s) return out;
  for (size_t i = 0; s[i]; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner becomes U+FFFD, since UTF-8 cannot encode surrogates.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

BOOL GetComputerNameW(LPWSTR buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name = machineInfo().computerName;
  // *size counts the NUL on input and on failure, but not on success: "TESSALY-PC" needs 11, and a
  // successful call reports 10.
  if (name.size() + 1 > *size || !buffer) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  // Computer names are ASCII (NetBIOS names).
  for (size_t i = 0; i < name.size(); ++i) buffer[i] = static_cast<unsigned char>(name[i]);
  buffer[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

uint16_t GetSystemDefaultLangID() { return static_cast<uint16_t>(machineInfo().defaultLangId); }

void OutputDebugStringA(const char* text) {
  std::string line = text ? text : "";
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  const char* file = std::getenv("TESSALY_DEBUG_LOG");
  if (file && *file) {
    // When the file cannot be opened, the line goes to standard error instead.
    int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      writeFully(fd, line);  // one write with O_APPEND: lines of several processes do not mix
      ::close(fd);
      return;
    }
  }
  writeFully(2, line);
}

void OutputDebugStringW(LPCWSTR text) { OutputDebugStringA(utf8Of(text).c_str()); }

}  // namespace platform
