#pragma once

#include "swfcore/core/RefCounted.h"
#include "swfcore/core/WeakProxy.h"

namespace swfcore {

// Observes an object without keeping it alive. Every reading operation first
// checks the proxy: once the object is gone the reference lets go of the
// proxy and reads as null.
template <class T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* object) { assign(object); }  // NOLINT: converts like a pointer
    // Shares the proxy (one more count) and copies the pointer unchecked.
    WeakRef(const WeakRef& other) : mProxy(other.mProxy), mPointer(other.mPointer)
    {
        if (mProxy != nullptr) {
            mProxy->addRef();
        }
    }
    ~WeakRef()
    {
        if (mProxy != nullptr) {
            mProxy->dropRef();
        }
    }
    WeakRef& operator=(const WeakRef& other)
    {
        if (this != &other) {
            // A reference to a dead object reads as null (its pointer dangles).
            const bool dead = other.mProxy != nullptr && !other.mProxy->alive;
            assign(dead ? nullptr : other.mPointer);
        }
        return *this;
    }
    WeakRef& operator=(T* object)
    {
        assign(object);
        return *this;
    }

    void assign(T* object)
    {
        mPointer = object;
        if (object == nullptr) {
            release();
            return;
        }
        WeakProxy* proxy = static_cast<RefCounted*>(object)->getWeakProxy();
        if (proxy == mProxy) {
            return;
        }
        release();
        mProxy = proxy;
        mProxy->addRef();
    }

    T* get()
    {
        checkProxy();
        return mPointer;
    }
    bool checkAlive()
    {
        checkProxy();
        return mPointer != nullptr;
    }
    bool operator==(const T* object)
    {
        checkProxy();
        return mPointer == object;
    }
    WeakProxy* getProxy() const { return mProxy; }

private:
    void release()
    {
        if (mProxy != nullptr) {
            mProxy->dropRef();
            mProxy = nullptr;
        }
    }
    void checkProxy()
    {
        if (mPointer != nullptr && mProxy != nullptr && !mProxy->alive) {
            release();
            mPointer = nullptr;
        }
    }

    WeakProxy* mProxy = nullptr;
    T* mPointer = nullptr;
};

}  // namespace swfcore
