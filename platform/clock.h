// Millisecond clock and sleeps.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, monotonic (GetTickCount).
uint32_t tickCount();
uint64_t tickCount64();
void sleepMs(unsigned ms);

}  // namespace platform
