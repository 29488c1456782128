#pragma once

#include <cstdint>

#include "aulo/core/Mutex.h"

namespace aulo {

// The base of the engine's stored objects (data sources and emitters): an id
// that is never reused, the count of live handles and the cache slot whose
// generation guards the handles' cached pointers.
class Handlable {
public:
    Handlable(int64_t id, int32_t cacheSlot) : mId(id), mCacheSlot(cacheSlot) {}
    virtual ~Handlable() = default;
    Handlable(const Handlable&) = delete;
    Handlable& operator=(const Handlable&) = delete;

    virtual void AddRef();
    // Never below 0.
    virtual void Release();

    int64_t GetId() const { return mId; }
    int32_t GetCacheSlot() const { return mCacheSlot; }
    int32_t GetHandleCount();
    Mutex& GetMutex() { return mMutex; }

protected:
    const int64_t mId;
    int32_t mHandleCount = 0;
    const int32_t mCacheSlot;
    Mutex mMutex;
};

}  // namespace aulo
