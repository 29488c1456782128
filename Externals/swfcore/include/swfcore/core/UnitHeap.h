#pragma once

#include <cstdint>

namespace swfcore {

struct UnitBlock;

// A heap of units of one size, made of up to 31 blocks, the newest first.
// Blocks are made on demand and stay until the heap is destroyed.
struct UnitHeap {
    static constexpr int32_t kMaxBlocks = 31;

    UnitBlock* blocks[32];
    int32_t tag;
    int32_t blockCount;
    int32_t unitSize;
    int32_t unitsPerBlock;

    // Registers the heap's name with the memory monitor and starts empty.
    void init(int32_t unitSize, int32_t unitsPerBlock);
    // A unit of the newest block with room, in a new block when none has
    // room; null when the heap already holds its 31 blocks and all are full
    // (the caller goes to the application allocator then).
    void* allocate(int32_t size);
    bool free(void* p);
    bool owns(const void* p) const;
    int32_t usedBytes() const;
    void destroy();
};

// The seven heaps, by index 0 to 6 with unit sizes 4, 8, 12, 16, 20, 24 and
// 32; null while the heaps are not initialised.
UnitHeap* get_unit_heap(int32_t index);

}  // namespace swfcore
