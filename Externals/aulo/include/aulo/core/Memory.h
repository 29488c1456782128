#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "zkf/mem/MemoryImpl.h"

// Every allocation of the audio engine goes through the process's allocation
// entry and names where it was made, so that the game's memory manager can
// file the engine's blocks; a null block fails the operation in progress.
#define AULO_ALLOC(size) MemoryImpl::AllocAligned((size), 0, __FILE__, __func__, __LINE__)

namespace aulo {

// Builds a T in a block of the engine's allocator; null when memory is out.
template <typename T, typename... Args>
T* New(const char* file, const char* function, int line, Args&&... args)
{
    void* block = MemoryImpl::AllocAligned(sizeof(T), alignof(T) > alignof(std::max_align_t) ? alignof(T) : 0, file,
                                           function, line);
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys an object made by New and gives its block back; null is ignored.
template <typename T>
void Delete(T* object)
{
    if (!object) {
        return;
    }
    // The block starts at the most derived object.
    void* block;
    if constexpr (std::is_polymorphic_v<T>) {
        block = dynamic_cast<void*>(object);
    } else {
        block = static_cast<void*>(object);
    }
    object->~T();
    MemoryImpl::Free(block);
}

// Copies a text into a block of the engine's allocator; null for a null text
// or when memory is out.
char* CopyText(const char* text, const char* file, const char* function, int line);

}  // namespace aulo

#define AULO_NEW(T, ...) ::aulo::New<T>(__FILE__, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define AULO_COPY_TEXT(text) ::aulo::CopyText((text), __FILE__, __func__, __LINE__)
