/*
 * Reads the wall clock and sleeps through the POSIX time calls.
 */
#include "platform/TimeCalls.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace zkwebtools::platform {

int64_t RealTimeSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

void SleepMilliseconds(uint32_t milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec rest{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time left back into rest, so 1500 ms interrupted after 1 s resumes with
    // about 500 ms.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {}
}

}  // namespace zkwebtools::platform
