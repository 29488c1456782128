#include "MemoryManager/MemoryImpl.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "zkf/debugger/MemoryMonitor.h"
#include "zkf/mem/MemoryImpl.h"

namespace {

// What malloc already guarantees on this platform.
constexpr size_t kHeapAlignment = alignof(std::max_align_t);

void* AllocFromHeap(size_t size, size_t alignment)
{
    if (alignment <= kHeapAlignment) {
        return std::malloc(size);
    }
    // posix_memalign wants a multiple of the pointer size, and free takes its
    // blocks like malloc's.
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

}  // namespace

void* TrackedAllocAligned(size_t size, size_t alignment, const char* file, int line)
{
    void* block = AllocFromHeap(size, alignment);
    if (block) {
        std::memset(block, 0, size);
    }
    zkf::debugger::MemoryMonitor::GetInstance()->RecordAlloc(block, size, file, line, 0);
    return block;
}

void* TrackedAlloc(size_t size, const char* file, int line)
{
    return TrackedAllocAligned(size, 0, file, line);
}

void TrackedFree(void* block)
{
    if (block == nullptr) {
        return;
    }
    zkf::debugger::MemoryMonitor::GetInstance()->RecordFree(block);
    std::free(block);
}

void InstallTrackedHeap()
{
    MemoryImpl::SetHandlers(nullptr, TrackedFree, TrackedAllocAligned);
}

void* operator new(size_t size, const char* file, int line)
{
    void* block = TrackedAlloc(size, file, line);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](size_t size, const char* file, int line)
{
    return operator new(size, file, line);
}

void operator delete(void* block, const char*, int) noexcept
{
    TrackedFree(block);
}

void operator delete[](void* block, const char*, int) noexcept
{
    TrackedFree(block);
}

// The global delete serves every subsystem, so it meets the tracked free:
// blocks of the game's new are reported, those of the runtime's plain new
// (the C heap as well, below) are freed all the same. The plain forms are
// replaced together so that a heap checker sees one pair of primitives.
void* operator new(size_t size)
{
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}

void operator delete(void* block) noexcept
{
    TrackedFree(block);
}

void operator delete[](void* block) noexcept
{
    TrackedFree(block);
}

void operator delete(void* block, size_t) noexcept
{
    TrackedFree(block);
}

void operator delete[](void* block, size_t) noexcept
{
    TrackedFree(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    TrackedFree(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    TrackedFree(block);
}
