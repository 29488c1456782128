#pragma once

#include <cstdint>

namespace swfcore {

// One block of equal-sized units of a unit heap. The units in use and the
// free ones are kept as a permutation of unit numbers (order) with its
// inverse (position), so handing out and taking back a unit is constant time
// and no unit carries a header or a free-list link: order[0, used) are in
// use, order[used, count) are free, the next one to go out first.
struct UnitBlock {
    int32_t unitSize;
    int32_t byteSize;
    int32_t usedCount;
    int32_t unitCount;
    int32_t highWaterMark;
    int32_t allocationCount;
    uint8_t* memory;
    uint16_t* order;
    uint16_t* position;

    // A block with every unit free, from the application allocator; null when
    // it is out of memory. `unitCount` is at most 65536.
    static UnitBlock* create(int32_t unitSize, int32_t unitCount);
    static void destroy(UnitBlock* block);

    // The unit order[usedCount], or null when the block is full or `size` is
    // above the unit size.
    void* allocate(int32_t size);
    // Takes back the unit that holds `p` (a pointer inside a unit frees that
    // unit); false when `p` is not in this block's memory.
    bool free(void* p);
    bool contains(const void* p) const;
};

}  // namespace swfcore
