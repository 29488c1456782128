#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Scratch memory from the calling thread's process buffer heap (see
// CProcessBufferHeap and EngineThreadState.h). A block goes back on the
// thread that took it. A thread without a heap is served by the general
// heap, whatever the fallback switch says.
namespace tessel::core {

// A 16-byte aligned block, or null when the heap is full, the fallback is off
// and the general heap is not asked.
void* allocProcessBuffer(size_t bytes);
// Gives back a block of allocProcessBuffer; null is ignored.
void releaseProcessBuffer(void* block);
// The largest request the calling thread's area still serves without the
// fallback; negative when it has no area.
int64_t getProcessBufferFreeBytes();
bool isProcessBufferHeapFallbackEnabled();
// Ignored on a thread without a heap.
void setProcessBufferHeapFallbackEnabled(bool enabled);

// Size of the main thread's area while an engine device exists.
inline constexpr uint32_t kProcessBufferHeapSize = 0x40000;

// Gives the calling thread's heap an area of kProcessBufferHeapSize bytes.
// False when the thread has no heap, blocks are in use or memory is out.
bool initProcessBufferHeap();
// Frees the calling thread's area; blocks still in use are reported (level
// error) and freed anyway.
void freeProcessBufferHeap();

// One block of `count` elements of T from the calling thread's heap, given
// back when the scope ends. The elements are not initialised.
template <typename T>
class SScopedProcessArray {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "scratch elements are neither constructed nor destroyed");

public:
    // Null when count * sizeof(T) overflows or nothing could be had.
    explicit SScopedProcessArray(size_t count)
        : m_data(count <= SIZE_MAX / sizeof(T) ? static_cast<T*>(allocProcessBuffer(count * sizeof(T))) : nullptr)
    {
    }
    ~SScopedProcessArray() { reset(); }

    SScopedProcessArray(const SScopedProcessArray&) = delete;
    SScopedProcessArray& operator=(const SScopedProcessArray&) = delete;

    T* get() const { return m_data; }
    T& operator[](size_t index) const { return m_data[index]; }
    explicit operator bool() const { return m_data != nullptr; }

    // Gives the block back now and forgets it.
    void reset()
    {
        releaseProcessBuffer(m_data);
        m_data = nullptr;
    }

private:
    T* m_data;
};

// Remembers the calling thread's fallback switch and writes it back when the
// scope ends, on every path out. Code that must not fail for want of scratch
// memory switches the fallback on inside such a scope.
class ScopedThreadFlagRestore {
public:
    ScopedThreadFlagRestore() : m_fallback(isProcessBufferHeapFallbackEnabled()) {}
    ~ScopedThreadFlagRestore() { setProcessBufferHeapFallbackEnabled(m_fallback); }

    ScopedThreadFlagRestore(const ScopedThreadFlagRestore&) = delete;
    ScopedThreadFlagRestore& operator=(const ScopedThreadFlagRestore&) = delete;

private:
    bool m_fallback;
};

}  // namespace tessel::core
