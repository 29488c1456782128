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
    // A handler that also takes the alignment (0 for the natural one) and the
    // caller's source file (null when unknown) and line, so that a tracking
    // heap can file every block by its origin.
    using OriginAllocFunction = void* (*)(size_t size, size_t alignment, const char* file, int line);

    // The line that allocations made for zlib (Alloc) report.
    static constexpr int kZlibAllocLine = 162;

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

    // The entry points of the other libraries, each a zero-filled block (or
    // null) that Free gives back. They differ only in the origin they report:
    // the audio decoders name file and line, the Flash player a debug origin
    // (its second argument carries nothing we keep), zlib nothing, which
    // reports this unit's file name with kZlibAllocLine, and the plain one
    // (framework and Flash player) no origin at all.
    static void* AllocNamed(size_t size, const char* file, const char* function, int line);
    static void* AllocDebug(size_t size, int unused, const char* file, int line);
    static void* Alloc(size_t size);
    static void* AllocPlain(size_t size);

    // Gives back a block from any entry point above; null is ignored.
    static void Free(void* block);

    // Routes the entry points (null for both restores the C heap). Call it
    // before any library allocates through them: a block must go back to the heap
    // it came from. With `originAlloc`, every entry point allocates through it
    // and hands it the alignment and the caller's origin; `alloc` may then be
    // null. Without it, the origin is dropped and `alloc` takes the alignment
    // in its flags.
    static void SetHandlers(AllocFunction alloc, FreeFunction free, OriginAllocFunction originAlloc = nullptr);

    // The whole of a file of the framework's data location in a new block
    // (from AllocPlain, freed with Free) one byte longer than the file, the
    // extra byte zero; null when the file cannot be read whole or memory is
    // out. `size`, when given, receives the file's length (0 on failure).
    static char* ReadWholeFile(const char* path, size_t* size = nullptr);
};
