#include "swfcore/core/UnitBlock.h"

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "zkf/mem/MemoryImpl.h"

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
    for (int32_t i = 0; i < unitCount; ++i) {
        block->order[i] = uint16_t(i);
        block->position[i] = uint16_t(i);
    }
    return block;
}

void UnitBlock::destroy(UnitBlock* block)
{
    if (block == nullptr) {
        return;
    }
    MemoryImpl::Free(block->memory);
    MemoryImpl::Free(block->order);
    MemoryImpl::Free(block->position);
    MemoryImpl::Free(block);
}

void* UnitBlock::allocate(int32_t size)
{
    if (size > unitSize || usedCount >= unitCount) {
        return nullptr;
    }
    const uint16_t unit = order[usedCount];
    ++usedCount;
    if (highWaterMark < usedCount) {
        highWaterMark = usedCount;
    }
    ++allocationCount;
    return memory + int32_t(unit) * unitSize;
}

bool UnitBlock::contains(const void* p) const
{
    const auto* byte = static_cast<const uint8_t*>(p);
    return p != nullptr && memory != nullptr && byte >= memory && byte < memory + byteSize;
}

bool UnitBlock::free(void* p)
{
    if (unitSize == 0 || !contains(p)) {
        return false;
    }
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
            return true;
        }
    }
    --usedCount;
    const uint16_t last = order[usedCount];
    if (unit != last) {
        position[unit] = uint16_t(usedCount);
        position[last] = uint16_t(k);
        order[k] = last;
        order[usedCount] = uint16_t(unit);
    }
    return true;
}

}  // namespace swfcore
