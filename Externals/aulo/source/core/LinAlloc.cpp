/*
 * Packs several aligned pieces into one heap block. Reserve adds up the sizes, Allocate gets the
 * block, and Take then hands out pieces by moving a cursor; repeating the reservations' order and
 * alignments makes them fit. Release frees every piece at once.
 */
#include "aulo/core/LinAlloc.h"

#include <limits>

#include "zkf/mem/MemoryImpl.h"

namespace aulo {

void LinAlloc::Reserve(uint64_t size, uint32_t alignment)
{
    if (alignment > mLargestAlignment) {
        mLargestAlignment = alignment;
    }
    constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();
    // With 5 bytes reserved, 8 more at alignment 4 start at 8 and bring the total to 16.
    const uint64_t aligned = AlignUp(mTotal, alignment);
    // Saturates: a total this large fails in Allocate instead of wrapping.
    mTotal = aligned < mTotal || aligned > kSaturated - size ? kSaturated : aligned + size;
}

bool LinAlloc::Allocate()
{
    Release();
    const uint64_t extra = mLargestAlignment - kBaseAlignment;
    if (mTotal > std::numeric_limits<size_t>::max() - extra) {
        return false;
    }
    // Room to align the block itself beyond the allocator's 8 bytes.
    mTotal += extra;
    mBase = static_cast<uint8_t*>(
        MemoryImpl::AllocAligned(static_cast<size_t>(mTotal), 0, __FILE__, "aulo::LinAlloc::Allocate", __LINE__));
    mCursor = reinterpret_cast<uintptr_t>(mBase);
    return mBase != nullptr;
}

void* LinAlloc::Take(uint64_t size, uint32_t alignment)
{
    if (!mBase) {
        return nullptr;
    }
    const uint64_t start = AlignUp(mCursor, alignment);
    const uint64_t end = reinterpret_cast<uintptr_t>(mBase) + mTotal;
    mCursor = start + size;
    // The start is checked first, since end - start would wrap to a huge unsigned room once the
    // cursor has passed the end.
    if (start > end || size > end - start) {
        return nullptr;
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(start));
}

void LinAlloc::Release()
{
    MemoryImpl::Free(mBase);
    mBase = nullptr;
    mCursor = 0;
}

}  // namespace aulo
