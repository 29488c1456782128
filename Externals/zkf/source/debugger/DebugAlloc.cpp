/*
 * Wraps malloc and free with running totals of usable bytes and blocks, and refuses a block that
 * would pass an optional limit.
 */
#include "zkf/debugger/DebugAlloc.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace zkf::debugger {

namespace {

std::atomic<uint64_t> sAllocSize{0};
std::atomic<uint64_t> sAllocCount{0};
std::atomic<uint64_t> sAllocLimit{0};

}  // namespace

void* Alloc(size_t size)
{
    void* ptr = std::malloc(size);
    if (!ptr) {
        return nullptr;
    }
    uint64_t usable = malloc_usable_size(ptr);
    // Counted before the test, so threads allocating together see each other's bytes. With a limit
    // of 1000 and 900 in use, a block of 200 gives 1100 and is undone; a limit of 0 means none.
    uint64_t total = sAllocSize.fetch_add(usable) + usable;
    uint64_t limit = sAllocLimit.load(std::memory_order_relaxed);
    if (limit != 0 && total > limit) {
        sAllocSize.fetch_sub(usable);
        std::free(ptr);
        return nullptr;
    }
    sAllocCount.fetch_add(1);
    return ptr;
}

void Free(void* ptr)
{
    if (!ptr) {
        return;
    }
    // The size must be read while the block is still allocated.
    sAllocSize.fetch_sub(malloc_usable_size(ptr));
    sAllocCount.fetch_sub(1);
    std::free(ptr);
}

uint64_t GetAllocSize()
{
    return sAllocSize.load();
}

uint64_t GetAllocCount()
{
    return sAllocCount.load();
}

void SetAllocLimit(uint64_t bytes)
{
    sAllocLimit.store(bytes);
}

uint64_t GetAllocLimit()
{
    return sAllocLimit.load();
}

}  // namespace zkf::debugger
