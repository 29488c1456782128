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
    // The top byte carries log2 of an alignment beyond the heap's natural
    // one, so that a routed handler receives it without a second hook; the
    // C heap honours it with aligned_alloc.
    static constexpr uint32_t kAlignmentShift = 24;
    static constexpr uint32_t kAlignmentMask = 0xFF000000u;

    // A zero-filled block of at least `size` bytes, or null when memory is out.
    static void* AllocWithFlags(size_t size, uint32_t flags);

    // A zero-filled block of at least `size` bytes whose address is a multiple
    // of `alignment` (0 for the heap's natural alignment, else a power of two),
    // or null when memory is out or the alignment is not a power of two. The
    // origin (file, function, line) names the caller for the memory manager
    // that tracks blocks; the C heap does not keep it. Freed by Free.
    static void* AllocAligned(size_t size, size_t alignment, const char* file, const char* function, int line);

    // The alignment the flags of an allocation ask for; 0 for the natural one.
    static size_t AlignmentOf(uint32_t flags);

    // Gives back a block from AllocWithFlags or AllocAligned; null is ignored.
    static void Free(void* block);

    // Routes both entry points (null for both restores the C heap). Call it
    // before any library allocates through them: a block must go back to the heap
    // it came from.
    static void SetHandlers(AllocFunction alloc, FreeFunction free);
};
