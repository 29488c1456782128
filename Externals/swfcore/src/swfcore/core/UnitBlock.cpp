/*
 * Hands out fixed-size units of one memory block and takes them back, both without searching. The
 * order array lists all unit numbers: the first usedCount entries are in use and the rest are
 * free. The position array is its inverse and tells where a unit stands in order. allocate takes
 * the first free entry, and free swaps the returned unit to the edge of the used range, so both
 * arrays must change together.
 */
#include "swfcore/core/UnitBlock.h"

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "zkf/mem/MemoryImpl.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Free units are poisoned, so the address sanitizer reports a use of a unit
// after its release as it would for the C heap. (Poisoning is per 8 bytes:
// a free unit sharing its 8 bytes with a unit in use stays addressable.)
#define SWFCORE_POISON_UNITS(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define SWFCORE_UNPOISON_UNITS(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define SWFCORE_POISON_UNITS(p, n) ((void)(p), (void)(n))
#define SWFCORE_UNPOISON_UNITS(p, n) ((void)(p), (void)(n))
#endif

namespace swfcore {

UnitBlock* UnitBlock::create(int32_t unitSize, int32_t unitCount)
{
    auto* block = static_cast<UnitBlock*>(MemoryImpl::AllocWithFlags(sizeof(UnitBlock), 0));
    if (block == nullptr) {
        return nullptr;
    }
    block->unitSize = unitSize;
    block->byteSize = unitSize * unitCount;
    block->unitCount = unitCount;
    block->memory = static_cast<uint8_t*>(MemoryImpl::AllocWithFlags(size_t(block->byteSize), 0));
    block->order = static_cast<uint16_t*>(MemoryImpl::AllocWithFlags(sizeof(uint16_t) * size_t(unitCount), 0));
    block->position = static_cast<uint16_t*>(MemoryImpl::AllocWithFlags(sizeof(uint16_t) * size_t(unitCount), 0));
    if (block->memory == nullptr || block->order == nullptr || block->position == nullptr) {
        destroy(block);
        return nullptr;
    }
    // Unit numbers are 16 bits wide, which limits a block to 65536 units. Starting in sequence
    // makes a new block give out its units in address order.
    for (int32_t i = 0; i < unitCount; ++i) {
        block->order[i] = uint16_t(i);
        block->position[i] = uint16_t(i);
    }
    SWFCORE_POISON_UNITS(block->memory, size_t(block->byteSize));
    return block;
}

void UnitBlock::destroy(UnitBlock* block)
{
    if (block == nullptr) {
        return;
    }
    if (block->memory != nullptr) {
        // The poison must go before the memory does, or its next user would be reported.
        SWFCORE_UNPOISON_UNITS(block->memory, size_t(block->byteSize));
    }
    MemoryImpl::Free(block->memory);
    MemoryImpl::Free(block->order);
    MemoryImpl::Free(block->position);
    MemoryImpl::Free(block);
}

void* UnitBlock::allocate(int32_t size)
{
    // A smaller request still takes a whole unit.
    if (size > unitSize || usedCount >= unitCount) {
        return nullptr;
    }
    const uint16_t unit = order[usedCount];
    ++usedCount;
    if (highWaterMark < usedCount) {
        highWaterMark = usedCount;
    }
    ++allocationCount;
    uint8_t* address = memory + int32_t(unit) * unitSize;
    SWFCORE_UNPOISON_UNITS(address, size_t(unitSize));
    return address;
}

bool UnitBlock::contains(const void* p) const
{
    const auto* byte = static_cast<const uint8_t*>(p);
    return p != nullptr && memory != nullptr && byte >= memory && byte < memory + byteSize;
}

bool UnitBlock::free(void* p)
{
    // False tells UnitHeap::free to try its next block.
    if (unitSize == 0 || !contains(p)) {
        return false;
    }
    // The division rounds down, so an address inside a unit finds that unit: with 24-byte units,
    // offset 50 belongs to unit 2.
    const int32_t unit = int32_t((static_cast<uint8_t*>(p) - memory) / unitSize);
    if (unit < 0 || unit >= unitCount) {
        return false;
    }
    const int32_t k = position[unit];
    if constexpr (kDetectsDoubleFree) {
        // A unit already among the free ones would be swapped into the used
        // range and handed out twice.
        if (k >= usedCount) {
            log_error("swfcore: unit %d of a %d-byte heap block freed twice\n", int(unit), int(unitSize));
            // The address does belong to this block, so the caller's search ends here.
            return true;
        }
    }
    --usedCount;
    // The last used unit fills the gap. With order 0, 1, 2, 3 and three units in use, freeing unit
    // 0 gives 2, 1, 0, 3 with two in use, and the next allocate returns unit 0 again.
    const uint16_t last = order[usedCount];
    if (unit != last) {
        position[unit] = uint16_t(usedCount);
        position[last] = uint16_t(k);
        order[k] = last;
        order[usedCount] = uint16_t(unit);
    }
    SWFCORE_POISON_UNITS(memory + unit * unitSize, size_t(unitSize));
    return true;
}

}  // namespace swfcore
