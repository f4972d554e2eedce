#include "platform/msgbox.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
MessageBoxHook g_hook;

int defaultBox(const std::string& text, const std::string& caption, unsigned) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return kIdOk;
}

}  // namespace

MessageBoxHook setMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MessageBoxHook previous = std::move(g_hook);
  g_hook = std::move(hook);
  return previous;
}

int messageBox(const std::string& text, const std::string& caption, unsigned type) {
  MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    hook = g_hook;
  }
  return hook ? hook(text, caption, type) : defaultBox(text, caption, type);
}

}  // namespace platform
