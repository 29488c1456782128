/*
 * Lets one thread cut short another's timed wait through a single process-wide flag guarded by a
 * mutex.
 */
#include "UpdateWakeup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tolmar {

namespace {

struct UpdateWake {
    std::mutex mutex;
    std::condition_variable condition;
    bool raised = false;
};

UpdateWake& Wake()
{
    static UpdateWake wake;
    return wake;
}

}  // namespace

void WakeUpdateThread()
{
    UpdateWake& wake = Wake();
    {
        const std::lock_guard<std::mutex> lock(wake.mutex);
        wake.raised = true;
    }
    wake.condition.notify_all();
}

void WaitForUpdateWake(uint32_t milliseconds)
{
    UpdateWake& wake = Wake();
    std::unique_lock<std::mutex> lock(wake.mutex);
    // A wake raised before this call ends the wait at once.
    wake.condition.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return wake.raised; });
    // Consumes the wake, so two raises before one wait count once.
    wake.raised = false;
}

}  // namespace tolmar
