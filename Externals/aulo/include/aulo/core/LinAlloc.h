#pragma once

#include <cstddef>
#include <cstdint>

namespace aulo {

// Lays out several tables of one object in a single block: Reserve every
// piece, Allocate once, then Take the pieces in the same order. Sizes are
// added in 64 bits, so that counts read from a file cannot wrap the total.
class LinAlloc {
public:
    LinAlloc() = default;
    ~LinAlloc() { Release(); }
    LinAlloc(const LinAlloc&) = delete;
    LinAlloc& operator=(const LinAlloc&) = delete;

    // `alignment` is a power of two.
    void Reserve(uint64_t size, uint32_t alignment);
    // False when the allocator fails or the total does not fit in memory.
    bool Allocate();
    // The next slice aligned to `alignment`; null when it does not fit in the
    // block (the cursor moves all the same) or nothing was allocated.
    void* Take(uint64_t size, uint32_t alignment);
    void Release();

    // The bytes reserved so far; after Allocate, the bytes requested.
    uint64_t GetTotal() const { return mTotal; }
    uint32_t GetLargestAlignment() const { return mLargestAlignment; }

    static uint64_t AlignUp(uint64_t value, uint64_t alignment) { return ((alignment - 1) | (value - 1)) + 1; }

private:
    // The allocator aligns its blocks to 8 bytes at least.
    static constexpr uint32_t kBaseAlignment = 8;

    uint8_t* mBase = nullptr;
    uint64_t mCursor = 0;
    uint64_t mTotal = 0;
    uint32_t mLargestAlignment = kBaseAlignment;
};

}  // namespace aulo
