#pragma once

#include "zkf/core/SpinLock.h"

#include <cstddef>
#include <cstdint>

namespace zkf::debugger {

// Named 64-bit performance counters that the debugger shows. A counter is
// created on first use; setting an existing one allocates nothing, so it may
// run every frame. Names longer than NAME_CAPACITY - 1 bytes are refused.
//
// Threads: any; one spin lock guards the table.
class PerfCounters {
public:
    static constexpr size_t MAX_COUNTERS = 64;
    static constexpr size_t NAME_CAPACITY = 48;

    static PerfCounters& GetInstance();

    // False when the table is full or the name does not fit.
    bool Set(const char* name, uint64_t value);
    // False when no counter has that name.
    bool Get(const char* name, uint64_t& value);
    size_t GetCount();
    // Forgets every counter (tests start from an empty table).
    void Clear();

private:
    struct Counter {
        char name[NAME_CAPACITY];
        uint64_t value;
    };
    // Index of `name`, or -1.
    int Find(const char* name) const;

    SpinLock mLock;
    Counter mCounters[MAX_COUNTERS] = {};
    size_t mCount = 0;
};

// Sets the named counter, creating it on first use.
void SetPerfCounter(const char* name, uint64_t value);

}  // namespace zkf::debugger
