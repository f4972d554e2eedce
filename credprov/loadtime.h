// Objects the provider makes when the library is loaded, before DllMain, in this order: the text
// handed to the fingerprint SDK's initialisation, the handle of the device mutex the desktop
// program shares, and the logon-screen banner's text with its lock. The sensor access object of
// the fingerprint work joins them when that work is built.
#pragma once

#include <mutex>
#include <string>

#include "platform/namedmutex.h"

namespace credprov {

// Empty; given to the SDK's initialise call.
const std::string& sdkInitString();
// "Global\kova_velorin_metux", opened (or created) without taking ownership.
platform::NamedMutex& deviceMutex();
// The banner's current text (empty at load) and the one lock that guards it.
std::u16string bannerText();
void setBannerText(const std::u16string& text);

}  // namespace credprov
