#pragma once

#include <cstddef>
#include <cstdint>

namespace zkf {

struct EphemeralBlock;

// The header placed immediately before every allocation the ephemeral
// allocator hands out. Its memory belongs to a block (or, for requests that
// do not fit a block, to a heap allocation the header starts), never to the
// heap on its own.
struct EphemeralAllocation {
    // Which kind of memory follows; cleared when the memory is freed, so a
    // second Free of the same pointer is refused.
    enum Kind : uint64_t {
        KIND_FREED = 0,
        KIND_BLOCK = 0x4b4c426c61724570ull,  // carved from mBlock
        KIND_HEAP = 0x5041456c61724570ull,   // a heap allocation of its own
    };

    uint64_t mKind;
    EphemeralBlock* mBlock;  // null for heap allocations

    // Headers are never deleted through the heap; doing so is reported and
    // ignored.
    static void operator delete(void* pointer);
};

static_assert(sizeof(EphemeralAllocation) == 16, "results must stay 16-byte aligned");

}  // namespace zkf
