#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "zkf/debugger/MemoryMonitor.h"

namespace zkf::debugger {

// A conservative mark scan over the memory monitor's live "SYSTEM" blocks,
// made for one scan. Every aligned pointer-sized value in the main program's
// static data (its writable segments: initialised and zero-initialised
// statics alike) that points into the first 64 bytes of a block marks it,
// and marked blocks are scanned in turn. What nothing reaches is a leak.
//
// Among the leaks, references from other leaks are counted into each leak's
// mark, so the roots of leaked structures are the leaks left at 0 (the one
// first in address order for a cycle).
class MemoryLeakDetector {
public:
    // A value this far or farther into a block does not hold it.
    static constexpr uintptr_t kReachBytes = 64;

    explicit MemoryLeakDetector(MemoryMonitor& monitor);

    MemoryLeakDetector(const MemoryLeakDetector&) = delete;
    MemoryLeakDetector& operator=(const MemoryLeakDetector&) = delete;

    // Under the debugger lock: resets the marks of the monitor's blocks,
    // marks what the static data reaches and fills the leak structure.
    void Scan();

    // One tag "SYSTEM" holding the leaked blocks, with the monitor's names
    // and contexts (statistics of the leaks only).
    const MemoryMonitor::Structure& GetLeaks() const { return mLeaks; }
    // Bytes of static data the last scan read.
    size_t GetStaticDataSize() const { return mStaticBytes; }

private:
    struct Block {
        uintptr_t start;
        int32_t size;
        MemoryMonitor::Allocation* record;
        bool scanned;
    };

    void CopyStructure();
    void FindStaticData();
    // The block a value points into the reach of, or -1.
    static ptrdiff_t Find(const DebugVector<Block>& blocks, uintptr_t value);
    // Marks what [from, to) reaches, through every newly marked block; a
    // reference to `root` is not counted.
    static void MarkRange(DebugVector<Block>& blocks, uintptr_t from, uintptr_t to, ptrdiff_t root);

    MemoryMonitor& mMonitor;
    MemoryMonitor::Structure mLeaks;
    DebugVector<std::pair<uintptr_t, uintptr_t>> mStaticRanges;
    size_t mStaticBytes = 0;
};

}  // namespace zkf::debugger
