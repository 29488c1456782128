/*
 * Provides time and sleep through two replaceable functions held in atomics, so a substitute clock
 * or sleep can be installed while other threads call them. Passing null to either setter brings
 * back the default.
 */
#include "aulo/core/Timing.h"

#include <atomic>

#include "zkf/core/Clock.h"
#include "zkf/core/SyncEvent.h"

namespace aulo {

namespace {

double MonotonicSeconds()
{
    // 1,500,000 microseconds become 1.5.
    return static_cast<double>(zkf::GetMicroseconds()) / 1e6;
}

void WaitOnEvent(int milliseconds, zkf::SyncEvent& wake)
{
    // A wait of 0 would have no limit.
    wake.Wait(milliseconds > 0 ? static_cast<unsigned int>(milliseconds) : 1u);
}

std::atomic<ClockFunction> sClock{MonotonicSeconds};
std::atomic<SleepFunction> sSleep{WaitOnEvent};

}  // namespace

double GetTimeSeconds()
{
    return sClock.load(std::memory_order_acquire)();
}

void SetClock(ClockFunction clock)
{
    sClock.store(clock ? clock : MonotonicSeconds, std::memory_order_release);
}

void SetSleep(SleepFunction sleep)
{
    sSleep.store(sleep ? sleep : WaitOnEvent, std::memory_order_release);
}

void SleepFor(int milliseconds, zkf::SyncEvent& wake)
{
    sSleep.load(std::memory_order_acquire)(milliseconds, wake);
}

}  // namespace aulo
