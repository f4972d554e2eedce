#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {

uint64_t tickCount64() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t tickCount() { return static_cast<uint32_t>(tickCount64()); }

void sleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform
