#include "platform/msgbox.h"

#include <cstdio>

#include "platform/linux/hookslot_linux.h"

namespace platform {

namespace {

HookSlot<MessageBoxHook> g_hook;

int defaultBox(const std::string& text, const std::string& caption, unsigned) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return kIdOk;
}

}  // namespace

MessageBoxHook setMessageBoxHook(MessageBoxHook hook) { return g_hook.exchange(std::move(hook)); }

int messageBox(const std::string& text, const std::string& caption, unsigned type) {
  MessageBoxHook hook = g_hook.get();
  return hook ? hook(text, caption, type) : defaultBox(text, caption, type);
}

}  // namespace platform
