/*
 * Serves requests of one unit size from a list of UnitBlocks, adding a block when none has room.
 * The newest block stands first, where the search for a free unit begins. Blocks that become empty
 * are kept until destroy.
 */
#include "swfcore/core/UnitHeap.h"

#include <cstdio>

#include "swfcore/core/UnitBlock.h"
#include "zkf/debugger/MemoryMonitor.h"

namespace swfcore {

void UnitHeap::init(int32_t size, int32_t perBlock)
{
    unitSize = size;
    unitsPerBlock = perBlock;
    blockCount = 0;
    // The slots are cleared without releasing anything, so a heap in use must go through destroy
    // first.
    for (UnitBlock*& slot : blocks) {
        slot = nullptr;
    }
    char name[64];
    snprintf(name, sizeof name, "[SwfCore] Allocator-%d", int(size));
    tag = zkf::debugger::MemoryMonitor::GetInstance()->AddTag(name);
}

void* UnitHeap::allocate(int32_t size)
{
    for (int32_t i = 0; i < blockCount; ++i) {
        UnitBlock* block = blocks[i];
        if (block->unitSize >= size && block->usedCount < block->unitCount) {
            return block->allocate(size);
        }
    }
    // This allows at most 31 blocks.
    if (blockCount + 1 >= 32) {
        return nullptr;
    }
    UnitBlock* block = UnitBlock::create(unitSize, unitsPerBlock);
    if (block == nullptr) {
        return nullptr;
    }
    // Moves entries from the back so that none is overwritten before it is copied.
    for (int32_t i = blockCount; i > 0; --i) {
        blocks[i] = blocks[i - 1];
    }
    blocks[0] = block;
    ++blockCount;
    return block->allocate(size);
}

bool UnitHeap::free(void* p)
{
    for (int32_t i = 0; i < blockCount; ++i) {
        if (blocks[i]->free(p)) {
            return true;
        }
    }
    // No block holds this address, so nothing was released.
    return false;
}

bool UnitHeap::owns(const void* p) const
{
    if (p == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < blockCount; ++i) {
        if (blocks[i]->contains(p)) {
            return true;
        }
    }
    return false;
}

int32_t UnitHeap::usedBytes() const
{
    int32_t used = 0;
    for (int32_t i = 0; i < blockCount; ++i) {
        // Counts whole units, not the sizes that were asked for.
        used += blocks[i]->usedCount * blocks[i]->unitSize;
    }
    return used;
}

void UnitHeap::destroy()
{
    for (UnitBlock*& slot : blocks) {
        UnitBlock::destroy(slot);
        slot = nullptr;
    }
    blockCount = 0;
    unitSize = 0;
    unitsPerBlock = 0;
}

}  // namespace swfcore
