#pragma once

#include <cstddef>

// The game's tracked heap. Every block is zero-filled C heap and reported to
// the developer tools' memory monitor with its origin, and every free is
// reported too; there is no pooling. The libraries reach it through
// MemoryImpl's entry points once InstallTrackedHeap has run, game code
// through the operator new below. Callable from every thread.

// A zero-filled block of `size` bytes (what malloc answers for 0), reported
// with `file` (null when unknown) and `line`; a failed allocation is reported
// too and answers null.
void* TrackedAlloc(size_t size, const char* file, int line);
// The same with an alignment beyond the heap's natural one (0 for none, else
// a power of two): the audio engine's aligned loads need it honoured.
void* TrackedAllocAligned(size_t size, size_t alignment, const char* file, int line);
// Reports and frees `block`; null does nothing.
void TrackedFree(void* block);

// Routes MemoryImpl's entry points to the two primitives. Call it before any
// library allocates: a block must go back to the heap it came from (both are
// the C heap, so a block made before still frees correctly, unreported).
void InstallTrackedHeap();

// Game code allocates with its own origin: new (__FILE__, __LINE__) T.
void* operator new(size_t size, const char* file, int line);
void* operator new[](size_t size, const char* file, int line);
// Called only when a constructor throws out of the placement forms above.
void operator delete(void* block, const char* file, int line) noexcept;
void operator delete[](void* block, const char* file, int line) noexcept;
