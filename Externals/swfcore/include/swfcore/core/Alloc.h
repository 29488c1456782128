#pragma once

#include <cstddef>

namespace swfcore {

// Every allocation of the player goes through these. Requests of up to 32
// bytes come from the unit heaps while they are initialised; larger ones, and
// small ones the heaps cannot serve, come from the application allocator
// (MemoryImpl: zero-filled, 16-byte aligned).
void init_unit_heaps();
// Logs every heap that still has units in use, then frees the heaps.
void close_unit_heaps();
bool unit_heaps_initialised();

void* swf_malloc(size_t size, int unused = 0);
void* swf_new(size_t size);
// `size` is the size the block was asked for, or 0 when the caller does not
// know it (the heaps then look the block up).
void swf_free(void* p, size_t size);
void* swf_realloc(void* p, size_t newSize, size_t oldSize, int unused = 0);
// Null does nothing; otherwise swf_free (p, 0).
void free_block(void* p);

// Whether freeing a unit twice is caught (and logged) instead of corrupting
// the block: in debug and address-sanitizer builds.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kDetectsDoubleFree = true;
#else
inline constexpr bool kDetectsDoubleFree = false;
#endif

}  // namespace swfcore
