#include "credprov/loadtime.h"

namespace credprov {

namespace {
// Made in this order when the library is loaded.
const std::string g_sdkInitString;
platform::NamedMutex g_deviceMutex("Global\\kova_velorin_metux");
std::u16string g_bannerText;
std::mutex g_bannerMutex;
}  // namespace

const std::string& sdkInitString() { return g_sdkInitString; }
platform::NamedMutex& deviceMutex() { return g_deviceMutex; }

std::u16string bannerText() {
  std::lock_guard<std::mutex> lock(g_bannerMutex);
  return g_bannerText;
}

void setBannerText(const std::u16string& text) {
  std::lock_guard<std::mutex> lock(g_bannerMutex);
  g_bannerText = text;
}

}  // namespace credprov
