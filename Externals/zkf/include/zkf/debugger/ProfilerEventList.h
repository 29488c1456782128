#pragma once

#include <cstdint>

#include "zkf/debugger/DebugArray.h"
#include "zkf/debugger/ProfilerEvent.h"

namespace zkf::debugger {

// One event stack of a capture: records in blocks of kBlockEvents, each
// block followed by the count of its records in use. Records never move
// once allocated, so the profiler may keep pointers to open events. Written
// by one thread only; takes no lock.
class ProfilerEventList {
public:
    static constexpr uint32_t kBlockEvents = 2048;

    ProfilerEventList() = default;
    ~ProfilerEventList() { Clear(); }

    ProfilerEventList(const ProfilerEventList&) = delete;
    ProfilerEventList& operator=(const ProfilerEventList&) = delete;

    // The next free record, its fields unset; null when no block could be had.
    ProfilerEvent* Allocate();

    // Records in use over all blocks.
    uint32_t GetCount() const;

    // Record `index` in allocation order; null past the end.
    const ProfilerEvent* Get(uint32_t index) const;

    // Gives every block back.
    void Clear();

    uint32_t GetBlockCount() const { return mBlocks.GetCount(); }

private:
    struct Block;

    DebugArray<Block*> mBlocks;
};

}  // namespace zkf::debugger
