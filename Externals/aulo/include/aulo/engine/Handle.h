#pragma once

#include <atomic>
#include <cstdint>

namespace aulo {

class AuloEngineInternal;

// What the engine hands out for one of its objects. An id of -1 marks an
// invalid handle, on which every engine operation does nothing. The engine
// link is the address of the engine's internals pointer, which becomes null
// when the engine is destroyed, so a handle outliving it does nothing.
//
// The cache pair (generation, slot) lets the engine answer the object pointer
// without a map lookup while nothing in that cache slot was deleted. The
// engine rewrites it whenever it resolves the handle, from whichever thread
// uses it, so the pair is one atomic word: several threads may use the same
// handle object at once (a game keeps one per sound and plays it from any
// thread). Assigning to a handle or destroying it is its owner's business,
// as for any object.
class Handle {
public:
    static constexpr int64_t kInvalidId = -1;

    Handle() = default;
    virtual ~Handle() = default;
    Handle(const Handle& other)
        : mId(other.mId),
          mCache(other.mCache.load(std::memory_order_relaxed)),
          mObject(other.mObject),
          mEngine(other.mEngine),
          mObjectAtCreation(other.mObjectAtCreation),
          mEngineSerial(other.mEngineSerial)
    {
    }
    Handle& operator=(const Handle& other)
    {
        mId = other.mId;
        mCache.store(other.mCache.load(std::memory_order_relaxed), std::memory_order_relaxed);
        mObject = other.mObject;
        mEngine = other.mEngine;
        mObjectAtCreation = other.mObjectAtCreation;
        mEngineSerial = other.mEngineSerial;
        return *this;
    }

    int64_t GetId() const { return mId; }
    bool IsValid() const { return mId != kInvalidId; }
    void* GetObject() const { return mObject; }
    // The object pointer never changes while the handle is shared; a pair
    // read here was written whole, and the generation compare that follows
    // (with its own ordering) decides whether it still holds.
    void GetCache(uintptr_t* generation, int32_t* slot) const
    {
        const uint64_t cache = mCache.load(std::memory_order_relaxed);
        *generation = uintptr_t(uint32_t(cache >> 32));
        *slot = int32_t(uint32_t(cache)) - 1;
    }
    void SetCache(uintptr_t generation, int32_t slot) const
    {
        mCache.store(Pack(generation, slot), std::memory_order_relaxed);
    }
    // The engine this handle belongs to, or null when it is gone (or was
    // replaced by a new engine, whose ids start at 1 again).
    AuloEngineInternal* GetEngine() const;

protected:
    friend class AuloEngineInternal;

    // Forgets the object without giving anything back (a moved-from handle).
    void Clear()
    {
        mId = kInvalidId;
        mCache.store(Pack(0, -1), std::memory_order_relaxed);
        mEngine = nullptr;
        mObject = nullptr;
        mObjectAtCreation = nullptr;
    }

    // Generations are 32-bit; the slot is stored plus one so that -1 (none)
    // is 0.
    static uint64_t Pack(uintptr_t generation, int32_t slot)
    {
        return uint64_t(uint32_t(generation)) << 32 | uint32_t(slot + 1);
    }

    int64_t mId = kInvalidId;
    mutable std::atomic<uint64_t> mCache{0};
    void* mObject = nullptr;
    AuloEngineInternal** mEngine = nullptr;
    void* mObjectAtCreation = nullptr;
    // Which engine made the handle: a handle kept past DestroyAuloEngine must
    // not reach a later engine's object that got the same id or cache slot.
    uint32_t mEngineSerial = 0;
};

}  // namespace aulo
