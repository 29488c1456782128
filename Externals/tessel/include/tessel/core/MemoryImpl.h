#pragma once

#include <cstddef>
#include <cstdint>

// The game's memory entry points as the engine sees them. The engine allocates
// its counted records and interned strings here; the game, which sits above
// the engine, routes them to its tracked heap with SetHandlers. Until then
// they are the C heap.
class MemoryImpl {
public:
    using AllocFunction = void* (*)(size_t size, uint32_t flags);
    using FreeFunction = void (*)(void* block);

    // Allocation flags the engine passes; the game's tracker files blocks by them.
    static constexpr uint32_t kFlagResourceImage = 0x400;
    static constexpr uint32_t kFlagSharedString = 0x2000;

    // A zero-filled block of at least `size` bytes, or null when memory is out.
    static void* AllocWithFlags(size_t size, uint32_t flags);

    // Gives back a block from AllocWithFlags; null is ignored.
    static void Free(void* block);

    // Routes both entry points (null for both restores the C heap). Call it
    // before the engine allocates anything: a block must go back to the heap
    // it came from.
    static void SetHandlers(AllocFunction alloc, FreeFunction free);
};
