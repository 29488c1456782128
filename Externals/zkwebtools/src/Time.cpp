/*
 * Wraps the platform's clocks and sleep, and lets a process-wide clock function replace the real
 * time behind GetUtcSeconds.
 */
#include "zkwebtools/Time.h"

#include <atomic>

#include "platform/TimeCalls.h"
#include "zkf/core/Clock.h"

namespace zkwebtools {

namespace {

std::atomic<UtcClock> gUtcClock{nullptr};

}  // namespace

uint64_t GetTimeMs()
{
    return zkf::GetMilliseconds();
}

int64_t GetUtcTime()
{
    return platform::RealTimeSeconds();
}

int64_t GetUtcSeconds()
{
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces the
    // clock.
    const UtcClock clock = gUtcClock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : GetUtcTime();
}

void SetUtcClock(UtcClock clock)
{
    gUtcClock.store(clock, std::memory_order_release);
}

void Sleep(uint32_t milliseconds)
{
    platform::SleepMilliseconds(milliseconds);
}

}  // namespace zkwebtools
