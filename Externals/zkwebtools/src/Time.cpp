#include "zkwebtools/Time.h"

#include "platform/TimeCalls.h"
#include "zkf/core/Clock.h"

namespace zkwebtools {

uint64_t GetTimeMs()
{
    return zkf::GetMilliseconds();
}

int64_t GetUtcTime()
{
    return platform::RealTimeSeconds();
}

void Sleep(uint32_t milliseconds)
{
    platform::SleepMilliseconds(milliseconds);
}

}  // namespace zkwebtools
