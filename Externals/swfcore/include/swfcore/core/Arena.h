#pragma once

#include <cstdint>

namespace swfcore {

// Storage that lives as long as its owner (a player, a string pool):
// zero-filled pieces, rounded to 8 bytes, carved from blocks of a fixed size
// and never freed one by one. A request is tried in the last three blocks,
// oldest of them first; a request larger than the block size gets a block of
// its own, which is never chosen again.
//
// Each block carries its own header, so every allocation of an arena is
// larger than a unit and comes from the application allocator: a
// process-wide arena stays valid after the unit heaps close.
class Arena {
public:
    explicit Arena(int32_t blockSize = 65536);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Null only when memory is out.
    void* allocate(int32_t size);

    int32_t getBlockCount() const { return mBlockCount; }
    int64_t getTotalBytes() const { return mTotalBytes; }

private:
    struct Block {
        Block* previous;  // the next older block
        int32_t used;
        int32_t capacity;
    };

    Block* mNewest = nullptr;
    int32_t mBlockCount = 0;
    int32_t mBlockSize;
    int64_t mTotalBytes = 0;
};

}  // namespace swfcore
