#include "zkf/mem/MemoryImpl.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// What malloc and calloc already guarantee on this platform.
constexpr size_t kNaturalAlignment = alignof(std::max_align_t);

void* AllocFromCHeap(size_t size, uint32_t flags)
{
    const size_t alignment = MemoryImpl::AlignmentOf(flags);
    if (alignment <= kNaturalAlignment) {
        // calloc may answer null for 0 bytes; callers treat null as out of memory.
        return calloc(1, size != 0 ? size : 1);
    }
    // aligned_alloc wants a multiple of the alignment, and free takes its blocks.
    const size_t rounded = size == 0 ? alignment : (size + alignment - 1) & ~(alignment - 1);
    if (rounded < size) {
        return nullptr;
    }
    void* block = aligned_alloc(alignment, rounded);
    if (block) {
        std::memset(block, 0, rounded);
    }
    return block;
}

void FreeToCHeap(void* block)
{
    free(block);
}

std::atomic<MemoryImpl::AllocFunction> sAlloc{AllocFromCHeap};
std::atomic<MemoryImpl::FreeFunction> sFree{FreeToCHeap};
std::atomic<MemoryImpl::OriginAllocFunction> sOriginAlloc{nullptr};

uint32_t AlignmentFlags(size_t alignment)
{
    uint32_t shift = 0;
    if (alignment > kNaturalAlignment) {
        while ((static_cast<size_t>(1) << shift) < alignment) {
            ++shift;
        }
    }
    return shift << MemoryImpl::kAlignmentShift;
}

// Every entry point ends here: the origin-aware handler when one is
// installed, else the plain one with the alignment in its flags.
void* AllocFrom(size_t size, size_t alignment, const char* file, int line)
{
    if (MemoryImpl::OriginAllocFunction origin = sOriginAlloc.load(std::memory_order_acquire)) {
        return origin(size, alignment, file, line);
    }
    return sAlloc.load(std::memory_order_acquire)(size, AlignmentFlags(alignment));
}

}  // namespace

void* MemoryImpl::AllocWithFlags(size_t size, uint32_t flags)
{
    if (OriginAllocFunction origin = sOriginAlloc.load(std::memory_order_acquire)) {
        return origin(size, AlignmentOf(flags), nullptr, 0);
    }
    return sAlloc.load(std::memory_order_acquire)(size, flags);
}

void* MemoryImpl::AllocNamed(size_t size, const char* file, const char* /*function*/, int line)
{
    return AllocFrom(size, 0, file, line);
}

void* MemoryImpl::AllocDebug(size_t size, int /*unused*/, const char* file, int line)
{
    return AllocFrom(size, 0, file, line);
}

void* MemoryImpl::Alloc(size_t size)
{
    return AllocFrom(size, 0, __FILE__, kZlibAllocLine);
}

void* MemoryImpl::AllocPlain(size_t size)
{
    return AllocFrom(size, 0, nullptr, 0);
}

size_t MemoryImpl::AlignmentOf(uint32_t flags)
{
    const uint32_t shift = (flags & kAlignmentMask) >> kAlignmentShift;
    return shift == 0 || shift >= 8 * sizeof(size_t) ? 0 : static_cast<size_t>(1) << shift;
}

void* MemoryImpl::AllocAligned(size_t size, size_t alignment, const char* file, const char* /*function*/, int line)
{
    if ((alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    void* block = AllocFrom(size, alignment > kNaturalAlignment ? alignment : 0, file, line);
    if (block && alignment != 0 && reinterpret_cast<uintptr_t>(block) % alignment != 0) {
        // A routed handler that ignores the alignment byte: a misaligned block
        // would break its caller's layout, so it counts as a failure.
        Free(block);
        return nullptr;
    }
    return block;
}

void MemoryImpl::Free(void* block)
{
    if (block == nullptr) {
        return;
    }
    sFree.load(std::memory_order_acquire)(block);
}

void MemoryImpl::SetHandlers(AllocFunction alloc, FreeFunction free, OriginAllocFunction originAlloc)
{
    const bool routed = (alloc != nullptr || originAlloc != nullptr) && free != nullptr;
    sOriginAlloc.store(routed ? originAlloc : nullptr, std::memory_order_release);
    sAlloc.store(routed && alloc != nullptr ? alloc : AllocFromCHeap, std::memory_order_release);
    sFree.store(routed ? free : FreeToCHeap, std::memory_order_release);
}
