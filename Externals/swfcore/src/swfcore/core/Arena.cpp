#include "swfcore/core/Arena.h"

#include <cstring>

#include "swfcore/core/Alloc.h"

namespace swfcore {

Arena::Arena(int32_t blockSize) : mBlockSize(blockSize > 0 ? blockSize : 65536) {}

Arena::~Arena()
{
    for (const Block& block : mBlocks) {
        swf_free(block.data, size_t(block.capacity));
    }
}

void* Arena::allocate(int32_t size)
{
    // 8 bytes keep records that hold pointers aligned.
    const int32_t n = size > 0 ? (size + 7) & ~7 : 0;
    Block* chosen = nullptr;
    const int32_t count = mBlocks.size();
    for (int32_t i = count >= 3 ? count - 3 : 0; i < count; ++i) {
        if (int64_t(mBlocks[i].used) + n <= mBlockSize) {
            chosen = &mBlocks[i];
            break;
        }
    }
    if (chosen == nullptr) {
        const int32_t capacity = n > mBlockSize ? n : mBlockSize;
        auto* data = static_cast<uint8_t*>(swf_malloc(size_t(capacity)));
        if (data == nullptr) {
            return nullptr;
        }
        mBlocks.push_back(Block{data, 0, capacity});
        chosen = &mBlocks.back();
    }
    uint8_t* piece = chosen->data + chosen->used;
    memset(piece, 0, size_t(n));
    chosen->used += n;
    mTotalBytes += n;
    return piece;
}

}  // namespace swfcore
