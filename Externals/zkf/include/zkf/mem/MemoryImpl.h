#pragma once

#include <cstddef>
#include <cstdint>

// The process's allocation entry points. The engine (and every library above
// the framework) allocates its counted records and interned strings here, so
// none of them needs to link another for it; the game, which sits on top,
// routes them to its tracked heap with SetHandlers. Until then they are the
// C heap.
class MemoryImpl {
public:
    using AllocFunction = void* (*)(size_t size, uint32_t flags);
    using FreeFunction = void (*)(void* block);

    // Allocation flags the callers pass; the game's tracker files blocks by them.
    static constexpr uint32_t kFlagResourceImage = 0x400;
    static constexpr uint32_t kFlagSharedString = 0x2000;

    // A zero-filled block of at least `size` bytes, or null when memory is out.
    static void* AllocWithFlags(size_t size, uint32_t flags);

    // Gives back a block from AllocWithFlags; null is ignored.
    static void Free(void* block);

    // Routes both entry points (null for both restores the C heap). Call it
    // before any library allocates through them: a block must go back to the heap
    // it came from.
    static void SetHandlers(AllocFunction alloc, FreeFunction free);
};
