#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "zkf/mem/EphemeralAllocator.h"

namespace zkf {

// A stateless standard-library allocator over the ephemeral allocator: all
// instances are equivalent, and memory may be released on another thread.
template <typename T>
class EphemeralTypedAllocator {
public:
    using value_type = T;

    constexpr EphemeralTypedAllocator() = default;
    template <typename U>
    constexpr EphemeralTypedAllocator(const EphemeralTypedAllocator<U>&)
    {
    }

    T* allocate(size_t count)
    {
        if (count > kMaxCount) {
            return nullptr;
        }
        return static_cast<T*>(EphemeralAllocator::Alloc(count * sizeof(T)));
    }

    void deallocate(T* pointer, size_t) { EphemeralAllocator::Free(pointer); }

    template <typename U>
    bool operator==(const EphemeralTypedAllocator<U>&) const
    {
        return true;
    }

private:
    static constexpr size_t kMaxCount = ~size_t(0) / 2 / (sizeof(T) ? sizeof(T) : 1);
};

// Constructs a T in ephemeral memory; null when no memory could be had.
template <typename T, typename... Args>
T* EphemeralNew(Args&&... args)
{
    static_assert(alignof(T) <= EphemeralAllocator::kAlignment, "over-aligned type");
    void* memory = EphemeralAllocator::Alloc(sizeof(T));
    if (memory == nullptr) {
        return nullptr;
    }
    return new (memory) T(std::forward<Args>(args)...);
}

// Destroys an object made by EphemeralNew (through its dynamic type when the
// destructor is virtual and T is its base) and releases its memory.
template <typename T>
void EphemeralDelete(T* object)
{
    if (object == nullptr) {
        return;
    }
    // Through a base pointer the allocation starts at the most derived object.
    void* memory = object;
    if constexpr (std::is_polymorphic_v<T>) {
        memory = dynamic_cast<void*>(object);
    }
    object->~T();
    EphemeralAllocator::Free(memory);
}

}  // namespace zkf
