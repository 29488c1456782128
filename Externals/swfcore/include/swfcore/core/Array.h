#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "swfcore/core/Alloc.h"

namespace swfcore {

namespace detail {
// Reports through the framework's assertion (out of line, so that this
// header stays light).
void report_array_fault(const char* what, int32_t value, int32_t limit);
}  // namespace detail

// The player's growable array. Its buffer comes from the player allocator
// with the exact byte size (capacity times element size), so small arrays
// live in the unit heaps. An array over external storage never reallocates:
// its capacity must already suffice, and growing past it is refused, unless
// it was made to spill: then growing past it moves the elements to the heap
// (so a small frame on the native stack costs no allocation, a large one
// still works).
template <class T>
class Array {
public:
    enum SpillToHeap { kSpillToHeap };

    Array() = default;
    // Over `capacity` elements of storage that someone else owns.
    Array(T* storage, int32_t capacity) : mData(storage), mCapacity(capacity), mExternal(true) {}
    // Over raw storage for `capacity` elements (none constructed yet) that
    // outlives the array; past it the elements move to the heap.
    Array(void* storage, int32_t capacity, SpillToHeap)
        : mData(static_cast<T*>(storage)), mCapacity(capacity), mExternal(true), mSpills(true)
    {
    }
    Array(const Array& other) { *this = other; }
    ~Array()
    {
        destroyRange(0, mSize);
        if (!mExternal) {
            swf_free(mData, bytesFor(mCapacity));
        }
    }

    Array& operator=(const Array& other)
    {
        if (this == &other) {
            return *this;
        }
        resize(other.mSize);
        for (int32_t i = 0; i < mSize; ++i) {
            mData[i] = other.mData[i];
        }
        return *this;
    }

    int32_t size() const { return mSize; }
    int32_t capacity() const { return mCapacity; }
    bool empty() const { return mSize == 0; }
    bool isExternal() const { return mExternal; }
    T* data() { return mData; }
    const T* data() const { return mData; }
    T* begin() { return mData; }
    T* end() { return mData + mSize; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mSize; }

    // 0 gives the buffer back; otherwise the buffer holds exactly n elements
    // (elements from n on are released). Nothing happens over external storage.
    void reserve(int32_t n)
    {
        if (mExternal && mSpills && n > mCapacity) {
            spill(n);
            return;
        }
        if (mExternal || n == mCapacity) {
            return;
        }
        if (n < 0) {
            n = 0;
        }
        if (n < mSize) {
            destroyRange(n, mSize);
            mSize = n;
        }
        if (n == 0) {
            swf_free(mData, bytesFor(mCapacity));
            mData = nullptr;
            mCapacity = 0;
            return;
        }
        T* data;
        if constexpr (std::is_trivially_copyable_v<T>) {
            data = static_cast<T*>(swf_realloc(mData, bytesFor(n), bytesFor(mCapacity)));
        } else {
            data = static_cast<T*>(swf_malloc(bytesFor(n)));
            if (data != nullptr) {
                for (int32_t i = 0; i < mSize; ++i) {
                    new (data + i) T(std::move(mData[i]));
                    mData[i].~T();
                }
                swf_free(mData, bytesFor(mCapacity));
            }
        }
        if (data == nullptr) {
            detail::report_array_fault("out of memory for elements", n, mCapacity);
            return;
        }
        mData = data;
        mCapacity = n;
    }

    // Releases the elements from n on, or default-constructs new ones up to
    // n, growing the buffer to n + n / 2 when n exceeds the capacity. The
    // shrinking is kept in line, as is push_back within the capacity: the
    // script interpreters pop and push with them in every instruction, and
    // a large program unit otherwise leaves them as calls.
    [[gnu::always_inline]] void resize(int32_t n)
    {
        if (n >= 0 && n <= mSize) {
            destroyRange(n, mSize);
            mSize = n;
            return;
        }
        resizeUp(n);
    }

    [[gnu::always_inline]] void push_back(const T& x)
    {
        if (mSize < mCapacity) {
            new (mData + mSize) T(x);
            ++mSize;
            return;
        }
        pushBackGrowing(x);
    }

    // Element i; an index outside the array is reported and answers a
    // scratch element, so no access reaches memory outside the elements.
    [[gnu::always_inline]] T& operator[](int32_t i)
    {
        if (i >= 0 && i < mSize) {
            return mData[i];
        }
        return outside(i);
    }
    [[gnu::always_inline]] const T& operator[](int32_t i) const
    {
        if (i >= 0 && i < mSize) {
            return mData[i];
        }
        return outside(i);
    }
    T& back() { return (*this)[mSize - 1]; }

    // Releases every element and keeps the buffer.
    void clear() { resize(0); }

    // Releases element i and moves the later ones down by one.
    void removeAt(int32_t i)
    {
        if (i < 0 || i >= mSize) {
            outside(i);
            return;
        }
        if (mSize == 1) {
            clear();
            return;
        }
        for (int32_t k = i; k + 1 < mSize; ++k) {
            mData[k] = std::move(mData[k + 1]);
        }
        destroyRange(mSize - 1, mSize);
        --mSize;
    }

    // Removes the first element equal to x; false when there is none.
    bool removeValue(const T& x)
    {
        for (int32_t i = 0; i < mSize; ++i) {
            if (mData[i] == x) {
                removeAt(i);
                return true;
            }
        }
        return false;
    }

private:
    static size_t bytesFor(int32_t count) { return size_t(count) * sizeof(T); }

    // Leaves the external storage for a heap buffer of n elements.
    void spill(int32_t n)
    {
        T* data = static_cast<T*>(swf_malloc(bytesFor(n)));
        if (data == nullptr) {
            detail::report_array_fault("out of memory for elements", n, mCapacity);
            return;
        }
        for (int32_t i = 0; i < mSize; ++i) {
            new (data + i) T(std::move(mData[i]));
            mData[i].~T();
        }
        mData = data;
        mCapacity = n;
        mExternal = false;
        mSpills = false;
    }

    void destroyRange(int32_t from, int32_t to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int32_t i = from; i < to; ++i) {
                mData[i].~T();
            }
        }
    }

    [[gnu::noinline]] void resizeUp(int32_t n)
    {
        if (n < 0) {
            destroyRange(0, mSize);
            mSize = 0;
            return;
        }
        if (n > mCapacity) {
            reserve(n + n / 2);
            if (n > mCapacity) {
                detail::report_array_fault("size beyond the capacity", n, mCapacity);
                n = mCapacity;
            }
        }
        for (int32_t i = mSize; i < n; ++i) {
            new (mData + i) T();
        }
        mSize = n;
    }
    [[gnu::noinline]] void pushBackGrowing(const T& x)
    {
        // `x` may be one of the elements, which the new buffer moves.
        const bool inside = &x >= mData && &x < mData + mSize;
        const int32_t index = inside ? int32_t(&x - mData) : -1;
        reserve((mSize + 1) + (mSize + 1) / 2);
        if (mSize + 1 > mCapacity) {
            detail::report_array_fault("size beyond the capacity", mSize + 1, mCapacity);
            return;
        }
        new (mData + mSize) T(inside ? mData[index] : x);
        ++mSize;
    }
    [[gnu::noinline, gnu::cold]] T& outside(int32_t i) const
    {
        detail::report_array_fault("index outside the elements", i, mSize);
        static T sScratch;
        sScratch = T();
        return sScratch;
    }

    T* mData = nullptr;
    int32_t mSize = 0;
    int32_t mCapacity = 0;
    bool mExternal = false;
    bool mSpills = false;
};

}  // namespace swfcore
