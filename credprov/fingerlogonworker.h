// Pieces of the fingerprint logon thread that are worth reaching on their own.
#pragma once

#include <string>

#include "app/services/templatepages.h"

namespace credprov {

using TemplateLocation = ::TemplateLocation;

// The user slot, hand and finger of a template page (page 0 stands for page 1000); the inverse
// of the desktop program's page numbering (left hand: slot*10 + 6 - finger, right hand:
// slot*10 + 5 + finger).
TemplateLocation decodeTemplateId(int page);

// text with its first "%s" replaced by value, cut to 99 characters.
std::u16string formatBannerText(const std::u16string& text, const std::u16string& value);

// How long the worker waits for the device mutex before it writes that it still waits.
constexpr unsigned kDeviceMutexWaitMs = 20000;
constexpr int kMaxAttempts = 300;

}  // namespace credprov
