/*
 * Fills one snapshot from two platform queries; both run even if the first fails, and either
 * failure returns false.
 */
#include "zkf/core/MemoryStats.h"

#include "platform/posix/ProcessInfo.h"

namespace zkf {

bool GetMemoryStats(MemoryStats& stats)
{
    stats = MemoryStats();
    const bool sizes = posix::ReadProcessMemory(stats.residentSize, stats.virtualSize);
    const bool available = posix::ReadAvailableMemory(stats.freeMemory);
    stats.usedMemory = stats.residentSize;
    return sizes && available;
}

}  // namespace zkf
