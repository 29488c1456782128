#include "swfcore/core/Arena.h"

#include <cstring>

#include "swfcore/core/Alloc.h"

namespace swfcore {

namespace {

// The header rounded to 16 bytes keeps every block's pieces 16-aligned.
constexpr size_t kHeaderBytes = 16;
// Above the largest unit (32 bytes), so that even an arena of tiny blocks
// takes nothing from the unit heaps.
constexpr size_t kSmallestBlockBytes = 48;

size_t blockBytes(int32_t capacity)
{
    const size_t bytes = kHeaderBytes + size_t(capacity);
    return bytes > kSmallestBlockBytes ? bytes : kSmallestBlockBytes;
}

}  // namespace

Arena::Arena(int32_t blockSize) : mBlockSize(blockSize > 0 ? blockSize : 65536)
{
    static_assert(sizeof(Block) <= kHeaderBytes);
}

Arena::~Arena()
{
    while (mNewest != nullptr) {
        Block* older = mNewest->previous;
        swf_free(mNewest, blockBytes(mNewest->capacity));
        mNewest = older;
    }
}

void* Arena::allocate(int32_t size)
{
    // 8 bytes keep records that hold pointers aligned.
    const int32_t n = size > 0 ? (size + 7) & ~7 : 0;
    // The last three blocks, oldest of them first.
    Block* candidates[3] = {};
    int32_t found = 0;
    for (Block* block = mNewest; block != nullptr && found < 3; block = block->previous) {
        candidates[found++] = block;
    }
    Block* chosen = nullptr;
    for (int32_t i = found - 1; i >= 0; --i) {
        if (int64_t(candidates[i]->used) + n <= mBlockSize) {
            chosen = candidates[i];
            break;
        }
    }
    if (chosen == nullptr) {
        const int32_t capacity = n > mBlockSize ? n : mBlockSize;
        chosen = static_cast<Block*>(swf_malloc(blockBytes(capacity)));
        if (chosen == nullptr) {
            return nullptr;
        }
        chosen->previous = mNewest;
        chosen->used = 0;
        chosen->capacity = capacity;
        mNewest = chosen;
        ++mBlockCount;
    }
    uint8_t* piece = reinterpret_cast<uint8_t*>(chosen) + kHeaderBytes + chosen->used;
    memset(piece, 0, size_t(n));
    chosen->used += n;
    mTotalBytes += n;
    return piece;
}

}  // namespace swfcore
