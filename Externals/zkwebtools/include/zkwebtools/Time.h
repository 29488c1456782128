#pragma once

#include <cstdint>

namespace zkwebtools {

// Milliseconds of the monotonic clock (arbitrary origin).
uint64_t GetTimeMs();
// Seconds since 1 January 1970 UTC.
int64_t GetUtcTime();

// Seconds since 1 January 1970 UTC from the installed clock: the system's
// (GetUtcTime) unless a test installed its own. Null restores the system's.
using UtcClock = int64_t (*)();
int64_t GetUtcSeconds();
void SetUtcClock(UtcClock clock);
// Suspends the calling thread; 0 only yields.
void Sleep(uint32_t milliseconds);

}  // namespace zkwebtools
