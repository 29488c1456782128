#pragma once

namespace swfcore {

// Keeps an object alive with one count (T derives from RefCounted).
template <class T>
class StrongRef {
public:
    StrongRef() = default;
    StrongRef(T* object) : mPointer(object)  // NOLINT: converts like a pointer
    {
        if (mPointer != nullptr) {
            mPointer->addRef();
        }
    }
    StrongRef(const StrongRef& other) : StrongRef(other.mPointer) {}
    // A move hands the count over and leaves the source empty, so arrays
    // that shift their elements count nothing.
    StrongRef(StrongRef&& other) noexcept : mPointer(other.mPointer) { other.mPointer = nullptr; }
    ~StrongRef()
    {
        if (mPointer != nullptr) {
            mPointer->dropRef();
        }
    }
    StrongRef& operator=(const StrongRef& other) { return *this = other.mPointer; }
    StrongRef& operator=(StrongRef&& other) noexcept
    {
        if (this != &other) {
            T* old = mPointer;
            mPointer = other.mPointer;
            other.mPointer = nullptr;
            if (old != nullptr) {
                old->dropRef();
            }
        }
        return *this;
    }
    StrongRef& operator=(T* object)
    {
        if (object == mPointer) {
            return *this;
        }
        // Count the new one first: dropping the old may destroy what holds it.
        if (object != nullptr) {
            object->addRef();
        }
        T* old = mPointer;
        mPointer = object;
        if (old != nullptr) {
            old->dropRef();
        }
        return *this;
    }

    T* get() const { return mPointer; }
    T* operator->() const { return mPointer; }
    T& operator*() const { return *mPointer; }
    explicit operator bool() const { return mPointer != nullptr; }
    bool operator==(const T* object) const { return mPointer == object; }

private:
    T* mPointer = nullptr;
};

}  // namespace swfcore
