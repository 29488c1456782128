#pragma once

#include <cstdint>

#include "zkf/debugger/DebugArray.h"
#include "zkf/debugger/ProfilerEvent.h"

namespace zkf::debugger {

// One event stack of a capture: records in blocks of kBlockEvents, each
// block followed by the count of its records in use, and the events begun
// and not yet ended, innermost last. Records never move once allocated, so
// the open array keeps pointers to them. Written by one thread only; takes
// no lock.
class ProfilerEventList {
public:
    static constexpr uint32_t kBlockEvents = 2048;
    // Events open at once that the stack remembers; deeper ones are counted
    // (so that begins and ends still pair up) but not recorded.
    static constexpr int32_t kMaxOpenEvents = 256;

    ProfilerEventList() = default;
    ~ProfilerEventList() { Clear(); }

    ProfilerEventList(const ProfilerEventList&) = delete;
    ProfilerEventList& operator=(const ProfilerEventList&) = delete;

    // The next free record, its fields unset; null when no block could be had.
    ProfilerEvent* Allocate();
    ProfilerEvent* AllocEvent() { return Allocate(); }

    // Open events: the count may run past kMaxOpenEvents, and below 0 after
    // ends without a recorded begin. Entries past the array are not kept;
    // an entry is null when its event could not be recorded.
    int32_t GetOpenCount() const { return mOpenCount; }
    void SetOpenCount(int32_t count) { mOpenCount = count; }
    ProfilerEvent* GetOpen(int32_t index) const
    {
        return index >= 0 && index < kMaxOpenEvents ? mOpen[index] : nullptr;
    }
    void SetOpen(int32_t index, ProfilerEvent* event)
    {
        if (index >= 0 && index < kMaxOpenEvents) {
            mOpen[index] = event;
        }
    }

    // Records in use over all blocks.
    uint32_t GetCount() const;

    // Record `index` in allocation order; null past the end.
    const ProfilerEvent* Get(uint32_t index) const;

    // Gives every block back and forgets the open events.
    void Clear();

    uint32_t GetBlockCount() const { return mBlocks.GetCount(); }

private:
    struct Block;

    DebugArray<Block*> mBlocks;
    int32_t mOpenCount = 0;
    ProfilerEvent* mOpen[kMaxOpenEvents] = {};
};

}  // namespace zkf::debugger
