// Message boxes of the libraries that have no window of their own (MessageBox). A hook takes the
// box in place of a window; by default the box is written to standard error and answered with OK.
#pragma once

#include <functional>
#include <string>

namespace platform {

constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbIconWarning = 0x30;
constexpr int kIdOk = 1;

// text and caption in UTF-8; returns the button chosen (kIdOk, ...).
using MessageBoxHook = std::function<int(const std::string& text, const std::string& caption, unsigned type)>;

// Replaces the hook; an empty hook restores the default. Returns the previous one.
MessageBoxHook setMessageBoxHook(MessageBoxHook hook);

// Shows a box through the hook and returns its answer.
int messageBox(const std::string& text, const std::string& caption, unsigned type);

}  // namespace platform
