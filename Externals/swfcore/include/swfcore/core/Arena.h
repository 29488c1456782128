#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"

namespace swfcore {

// Storage that lives as long as its owner (a player, a string pool):
// zero-filled pieces, rounded to 8 bytes, carved from blocks of a fixed size
// and never freed one by one. A request is tried in the last three blocks,
// oldest of them first; a request larger than the block size gets a block of
// its own, which is never chosen again.
class Arena {
public:
    explicit Arena(int32_t blockSize = 65536);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Null only when memory is out.
    void* allocate(int32_t size);

    int32_t getBlockCount() const { return mBlocks.size(); }
    int64_t getTotalBytes() const { return mTotalBytes; }

private:
    struct Block {
        uint8_t* data;
        int32_t used;
        int32_t capacity;
    };

    Array<Block> mBlocks;
    int32_t mBlockSize;
    int64_t mTotalBytes = 0;
};

}  // namespace swfcore
