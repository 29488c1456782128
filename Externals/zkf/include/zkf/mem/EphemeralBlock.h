#pragma once

#include <atomic>
#include <cstdint>

namespace zkf {

// Header of a block that one thread carves ephemeral allocations from. The
// carving space follows the header directly; both stay 16-byte aligned.
struct EphemeralBlock {
    // Link in a pool lane's stack; meaningful only while the block is pooled.
    EphemeralBlock* mNext = nullptr;
    // 1 for the thread carving the block, plus 1 per live allocation in it;
    // 0 while pooled.
    std::atomic<int32_t> mReferenceCount{0};
    // Bytes of carving space after the header.
    uint32_t mCapacity = 0;

    unsigned char* GetBegin() { return reinterpret_cast<unsigned char*>(this + 1); }
    unsigned char* GetEnd() { return GetBegin() + mCapacity; }
};

static_assert(sizeof(EphemeralBlock) == 16, "the carving space must start 16-byte aligned");

}  // namespace zkf
