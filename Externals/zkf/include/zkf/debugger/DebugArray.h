/*
 * Appending fills the current block until the count meets the capacity, then moves the values to a
 * larger one, so pointers and references into the array go stale whenever it grows. Values are
 * copied as bytes and the block is freed whole, with no destructor run per element.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "zkf/debugger/DebugAlloc.h"

namespace zkf::debugger {

// A growable array of plain values whose memory comes from the debugger's
// allocator. Growth failure is a result (Append returns false), never an
// exception.
template <typename T>
class DebugArray {
    static_assert(std::is_trivially_copyable_v<T>, "DebugArray moves its values with memcpy");

public:
    DebugArray() = default;
    ~DebugArray() { Free(mData); }

    // A copied pointer would be freed by both destructors.
    DebugArray(const DebugArray&) = delete;
    DebugArray& operator=(const DebugArray&) = delete;

    bool Append(const T& value)
    {
        if (mCount == mCapacity && !Grow()) {
            return false;
        }
        mData[mCount++] = value;
        return true;
    }

    // Gives the memory back.
    void Clear()
    {
        Free(mData);
        mData = nullptr;
        mCount = 0;
        mCapacity = 0;
    }

    uint32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    T& operator[](uint32_t index) { return mData[index]; }
    const T& operator[](uint32_t index) const { return mData[index]; }
    // Needs a non-empty array: at count 0 the index wraps to 4294967295.
    T& Back() { return mData[mCount - 1]; }
    const T& Back() const { return mData[mCount - 1]; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mCount; }

private:
    bool Grow()
    {
        // Caps the block at 1 GiB, which keeps the doubling within 32 bits: 12-byte values go from
        // 67108864 to 89478485, not 134217728.
        constexpr uint32_t kMaxCapacity = 0x40000000u / sizeof(T);
        if (mCapacity >= kMaxCapacity) {
            return false;
        }
        uint32_t capacity = mCapacity ? mCapacity * 2 : 8;
        if (capacity > kMaxCapacity) {
            capacity = kMaxCapacity;
        }
        // The old block stays until the copy is done, so a failed allocation leaves the array
        // unchanged.
        T* data = static_cast<T*>(Alloc(size_t(capacity) * sizeof(T)));
        if (!data) {
            return false;
        }
        if (mCount) {
            std::memcpy(static_cast<void*>(data), mData, size_t(mCount) * sizeof(T));
        }
        Free(mData);
        mData = data;
        mCapacity = capacity;
        return true;
    }

    T* mData = nullptr;
    uint32_t mCount = 0;
    uint32_t mCapacity = 0;
};

}  // namespace zkf::debugger
