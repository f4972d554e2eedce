// System information for the logon side (GetComputerNameW, GetSystemDefaultLangID) from
// machine.ini, and the debugger output (OutputDebugString).
#pragma once

#include <string>

#include "platform/com.h"

namespace platform {

// *size: the buffer's characters. Success: the name and its NUL written, *size = its length.
// A buffer too small: FALSE, ERROR_BUFFER_OVERFLOW, *size = the characters needed (NUL included).
BOOL GetComputerNameW(LPWSTR buffer, DWORD* size);
uint16_t GetSystemDefaultLangID();

// The debugger output. Each text goes to standard error as one line (a line feed is added when
// the text has none). With $TESSALY_DEBUG_LOG set to a file path, the lines are appended to that
// file instead.
void OutputDebugStringA(const char* text);
void OutputDebugStringW(LPCWSTR text);

}  // namespace platform
