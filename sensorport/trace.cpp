// The packet trace: every packet sent or received, as hexadecimal bytes, shown through the
// platform's trace presenter (a modal window on the desktop) when its direction is switched on.
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/tracepresenter.h"
#include "sensorport/sensorport.h"

namespace {

std::atomic<bool> g_traceSend{false};
std::atomic<bool> g_traceReceive{false};

constexpr const char* kTraceCaption = "Send/Recv Data messge";

}  // namespace

extern "C" SPX_API int SPXEnableTestMsg(int onSend, int onReceive) {
  g_traceSend = onSend != 0;
  g_traceReceive = onReceive != 0;
  return 0;
}

extern "C" SPX_API void TestMsg(const unsigned char* data, int length, const char* title, int isReceive) {
  if (!(isReceive ? g_traceReceive.load() : g_traceSend.load())) return;
  char line[64];
  std::string text = title ? title : "";
  std::snprintf(line, sizeof line, ",长度=%d\r\n", length);
  text += line;
  if (data && length > 0) {
    static const char kHex[] = "0123456789ABCDEF";
    text.reserve(text.size() + static_cast<size_t>(length) * 3);
    for (int i = 0; i < length; ++i) {
      text += kHex[data[i] >> 4];
      text += kHex[data[i] & 0xF];
      text += ' ';
    }
  }
  platform::presentTrace(kTraceCaption, text);
}
