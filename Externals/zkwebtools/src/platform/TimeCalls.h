#pragma once

#include <cstdint>

namespace zkwebtools::platform {

// Seconds since 1970 of the real-time clock.
int64_t RealTimeSeconds();
// Suspends the calling thread (resumed after signals); 0 yields.
void SleepMilliseconds(uint32_t milliseconds);

}  // namespace zkwebtools::platform
