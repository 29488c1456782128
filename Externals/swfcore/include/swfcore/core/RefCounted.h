#pragma once

#include <cstdint>

namespace swfcore {

struct WeakProxy;

// Base of every player object: a plain (unlocked) reference count and a weak
// proxy made on demand. Objects are made with swf_new and constructed in
// place; the dropRef that takes the count from 1 to 0 destroys the object
// and gives its memory back with swf_free (object, 0). An object whose count
// never rose above 0 belongs to its creator. RefCounted is the first base of
// every player object, so the object's address is the block's.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void addRef() { ++mRefCount; }
    void dropRef();
    int32_t getRefCount() const { return mRefCount; }

    // The object's proxy, made on first use holding the object's own count;
    // later calls return it without adding a count.
    WeakProxy* getWeakProxy();

protected:
    // Marks the proxy dead and drops the object's count on it.
    virtual ~RefCounted();

private:
    int32_t mRefCount = 0;
    WeakProxy* mWeakProxy = nullptr;
};

}  // namespace swfcore
