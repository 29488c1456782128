/*
 * Holds the process-wide client settings behind a mutex, copied whole in and out, and a wall clock
 * that a caller can swap for its own function.
 */
#include "tolmar/ClientSettings.h"

#include <time.h>

#include <atomic>
#include <mutex>

namespace tolmar {

namespace {

std::mutex gSettingsLock;
ClientSettings gSettings;
std::atomic<WallClock> gWallClock{nullptr};

int64_t RealWallClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Part milliseconds are cut off: 5 s and 1999999 ns give 5001.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

ClientSettings GetClientSettings()
{
    const std::lock_guard<std::mutex> lock(gSettingsLock);
    return gSettings;
}

void SetClientSettings(const ClientSettings& settings)
{
    const std::lock_guard<std::mutex> lock(gSettingsLock);
    gSettings = settings;
}

int64_t WallClockMilliseconds()
{
    const WallClock clock = gWallClock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : RealWallClock();
}

int64_t WallClockSeconds()
{
    return WallClockMilliseconds() / 1000;
}

// Passing null brings the real clock back.
void SetWallClock(WallClock clock)
{
    gWallClock.store(clock, std::memory_order_release);
}

}  // namespace tolmar
