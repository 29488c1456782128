#pragma once

namespace tessel::core {

// Process-wide free list of 64-byte blocks, one 4 x 4 float matrix each.
// Blocks are never returned to the heap: the matrices that use them come and
// go with lights and material parameters, so the list stays small and warm.
class CMatrixBlockPool {
public:
    static constexpr unsigned BLOCK_SIZE = 64;

    // A block from the free list, or a new one when the list is empty.
    static void* take();
    // Null is ignored.
    static void give(void* block);
    // Blocks waiting on the free list.
    static unsigned freeCount();
};

}  // namespace tessel::core
