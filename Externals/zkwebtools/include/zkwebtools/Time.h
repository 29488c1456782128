#pragma once

#include <cstdint>

namespace zkwebtools {

// Milliseconds of the monotonic clock (arbitrary origin).
uint64_t GetTimeMs();
// Seconds since 1 January 1970 UTC.
int64_t GetUtcTime();
// Suspends the calling thread; 0 only yields.
void Sleep(uint32_t milliseconds);

}  // namespace zkwebtools
