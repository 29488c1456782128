#pragma once

#include "zkf/core/RecursiveMutex.h"

namespace zkf::debugger {

// The developer tools' one process-wide lock, around every registry and
// container they share between threads (profiler categories, the memory
// monitor's records, the modules' data). Re-entrant, because the memory
// monitor takes it inside allocations that a holder may make; usable from
// static initialisation on and during static destruction; it allocates
// nothing and reports nothing to the profiler, which itself takes it.
RecursiveMutex& GetMutex();

// Holds GetMutex for its scope.
class ScopedLock {
public:
    ScopedLock() : mLock(GetMutex()) {}

    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    RecursiveMutex::ScopedLock mLock;
};

}  // namespace zkf::debugger
