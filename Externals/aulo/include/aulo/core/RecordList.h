#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "aulo/core/Memory.h"

namespace aulo {

// A growable list of plain records in blocks of the engine's allocator.
// Every operation that needs memory answers false when it runs out and
// leaves the list as it was.
template <typename T>
class RecordList {
    static_assert(std::is_trivially_copyable_v<T>, "records are copied bytewise");

public:
    RecordList() = default;
    ~RecordList() { MemoryImpl::Free(mItems); }
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    int32_t Count() const { return mCount; }
    T& operator[](int32_t index) { return mItems[index]; }
    const T& operator[](int32_t index) const { return mItems[index]; }

    bool Append(const T& item) { return Insert(mCount, item); }

    bool Insert(int32_t index, const T& item)
    {
        if (mCount == mCapacity && !Grow(mCapacity < 4 ? 4 : mCapacity * 2)) {
            return false;
        }
        std::memmove(mItems + index + 1, mItems + index, sizeof(T) * size_t(mCount - index));
        mItems[index] = item;
        ++mCount;
        return true;
    }

    void RemoveAt(int32_t index)
    {
        std::memmove(mItems + index, mItems + index + 1, sizeof(T) * size_t(mCount - index - 1));
        --mCount;
    }

    void Clear() { mCount = 0; }
    // Room for `capacity` records, so that appending up to it cannot fail.
    bool Reserve(int32_t capacity) { return capacity <= mCapacity || Grow(capacity); }

    bool CopyFrom(const RecordList& other)
    {
        if (other.mCount > mCapacity && !Grow(other.mCount)) {
            return false;
        }
        if (other.mCount > 0) {
            std::memcpy(mItems, other.mItems, sizeof(T) * size_t(other.mCount));
        }
        mCount = other.mCount;
        return true;
    }

private:
    bool Grow(int32_t capacity)
    {
        auto* items = static_cast<T*>(AULO_ALLOC(sizeof(T) * size_t(capacity)));
        if (!items) {
            return false;
        }
        if (mCount > 0) {
            std::memcpy(items, mItems, sizeof(T) * size_t(mCount));
        }
        MemoryImpl::Free(mItems);
        mItems = items;
        mCapacity = capacity;
        return true;
    }

    T* mItems = nullptr;
    int32_t mCount = 0;
    int32_t mCapacity = 0;
};

}  // namespace aulo
