#pragma once

#include <cstddef>
#include <new>

#include "zkf/mem/MemoryImpl.h"

namespace aulo {

// The allocator of the engine's standard containers: their blocks come from
// the process's allocation entry like every other block of the engine. A
// refused block is reported the standard way (std::bad_alloc); the engine
// catches it where the container grows and fails the operation instead.
template <typename T>
struct SAllocator {
    using value_type = T;

    SAllocator() = default;
    template <typename U>
    SAllocator(const SAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        void* block = MemoryImpl::AllocAligned(count * sizeof(T), 0, __FILE__, "aulo::SAllocator", __LINE__);
        if (!block) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { MemoryImpl::Free(block); }

    template <typename U>
    bool operator==(const SAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const SAllocator<U>&) const noexcept
    {
        return false;
    }
};

}  // namespace aulo
