#pragma once

#include <cstdint>

namespace zkf {

// The process's memory figures, in bytes.
struct MemoryStats {
    uint64_t residentSize = 0;
    uint64_t virtualSize = 0;
    // What the system could still give without swapping (MemAvailable).
    uint64_t freeMemory = 0;
    // The process's share: its resident size.
    uint64_t usedMemory = 0;
};

// Fills `stats`; a figure the system does not tell stays 0 and the answer is
// false.
bool GetMemoryStats(MemoryStats& stats);

}  // namespace zkf
