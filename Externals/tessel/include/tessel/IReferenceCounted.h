#pragma once

#include "tessel/IReferenceCountedBase.h"

namespace tessel {

// Base of every long-lived engine object that is deleted through its virtual
// destructor. Objects are shared through boost::intrusive_ptr; classes that
// combine several engine interfaces inherit this class virtually so that an
// object has exactly one count.
class IReferenceCounted : public IReferenceCountedBase {
public:
    // Engine classes pass false: a new object has count 0 and the first
    // intrusive pointer that takes it raises the count to 1.
    explicit IReferenceCounted(bool startReferenced = false) noexcept : IReferenceCountedBase(0)
    {
        exchangeReferenceCount(startReferenced ? 1 : 0);
    }

    virtual ~IReferenceCounted() = default;

    // Called once, by the release that brought the count to zero, before the
    // destructor runs. The object is destroyed whatever this does.
    virtual void onPreDelete() {}

protected:
    IReferenceCounted(const IReferenceCounted&) noexcept = default;
    IReferenceCounted& operator=(const IReferenceCounted&) noexcept = default;
};

inline void intrusive_ptr_add_ref(const IReferenceCounted* object) noexcept
{
    object->grab();
}

inline void intrusive_ptr_release(const IReferenceCounted* object)
{
    if (!object->drop()) {
        return;
    }
    IReferenceCounted* mutableObject = const_cast<IReferenceCounted*>(object);
    mutableObject->onPreDelete();
    delete mutableObject;
}

// Release of an object that a cache holds once besides its users (textures
// and their manager). When only the caller and the cache are left and
// `isCached` says the object is still registered, `handBack` asks the cache to
// let go (the cache drops its own reference when the count is still 2) and the
// count is read again. The release that finds the count at 1 deletes the
// object without the pre-delete hook. The compare-and-exchange closes the race
// between reading the count and lowering it.
template <class Object, class IsCached, class HandBack>
void releaseWithCacheHandBack(Object* object, IsCached&& isCached, HandBack&& handBack)
{
    for (;;) {
        const int32_t count = object->getReferenceCount();
        if (count == 2 && isCached(object)) {
            handBack(object);
            continue;
        }
        if (count == 1) {
            delete object;
            return;
        }
        if (object->compareExchangeReferenceCount(count, count - 1)) {
            return;
        }
    }
}

}  // namespace tessel
