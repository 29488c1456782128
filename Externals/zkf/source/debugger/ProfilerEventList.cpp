/*
 * Stores events in fixed-size blocks, so growing never moves an event and pointers to open events
 * stay valid until Clear frees the blocks.
 */
#include "zkf/debugger/ProfilerEventList.h"

namespace zkf::debugger {

struct ProfilerEventList::Block {
    ProfilerEvent events[kBlockEvents];
    uint32_t count;
};

ProfilerEvent* ProfilerEventList::Allocate()
{
    // A new block is needed at the start and whenever the last one is full. The returned event is
    // uninitialised, and null means that memory ran out.
    if (mBlocks.IsEmpty() || mBlocks.Back()->count >= kBlockEvents) {
        Block* block = static_cast<Block*>(Alloc(sizeof(Block)));
        if (!block) {
            return nullptr;
        }
        if (!mBlocks.Append(block)) {
            Free(block);
            return nullptr;
        }
        block->count = 0;
    }
    Block* last = mBlocks.Back();
    return &last->events[last->count++];
}

uint32_t ProfilerEventList::GetCount() const
{
    uint32_t count = 0;
    for (const Block* block : mBlocks) {
        count += block->count;
    }
    return count;
}

const ProfilerEvent* ProfilerEventList::Get(uint32_t index) const
{
    // Every block but the last is full.
    uint32_t block = index / kBlockEvents;
    uint32_t offset = index % kBlockEvents;
    if (block >= mBlocks.GetCount() || offset >= mBlocks[block]->count) {
        return nullptr;
    }
    return &mBlocks[block]->events[offset];
}

void ProfilerEventList::Clear()
{
    for (Block* block : mBlocks) {
        Free(block);
    }
    mBlocks.Clear();
    mOpenCount = 0;
}

}  // namespace zkf::debugger
