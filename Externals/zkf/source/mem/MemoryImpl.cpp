#include "zkf/mem/MemoryImpl.h"

#include <atomic>
#include <cstdlib>

namespace {

void* AllocFromCHeap(size_t size, uint32_t /*flags*/)
{
    // calloc may answer null for 0 bytes; callers treat null as out of memory.
    return calloc(1, size != 0 ? size : 1);
}

void FreeToCHeap(void* block)
{
    free(block);
}

std::atomic<MemoryImpl::AllocFunction> sAlloc{AllocFromCHeap};
std::atomic<MemoryImpl::FreeFunction> sFree{FreeToCHeap};

}  // namespace

void* MemoryImpl::AllocWithFlags(size_t size, uint32_t flags)
{
    return sAlloc.load(std::memory_order_acquire)(size, flags);
}

void MemoryImpl::Free(void* block)
{
    if (block == nullptr) {
        return;
    }
    sFree.load(std::memory_order_acquire)(block);
}

void MemoryImpl::SetHandlers(AllocFunction alloc, FreeFunction free)
{
    const bool routed = alloc != nullptr && free != nullptr;
    sAlloc.store(routed ? alloc : AllocFromCHeap, std::memory_order_release);
    sFree.store(routed ? free : FreeToCHeap, std::memory_order_release);
}
