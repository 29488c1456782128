#pragma once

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
// engine rewrites it when it resolves the handle, so one thread uses a handle
// object at a time (copies are independent).
class Handle {
public:
    static constexpr int64_t kInvalidId = -1;

    Handle() = default;
    virtual ~Handle() = default;
    Handle(const Handle&) = default;
    Handle& operator=(const Handle&) = default;

    int64_t GetId() const { return mId; }
    bool IsValid() const { return mId != kInvalidId; }
    void* GetObject() const { return mObject; }
    void GetCache(uintptr_t* generation, int32_t* slot) const
    {
        *generation = mCachedGeneration;
        *slot = mCachedSlot;
    }
    void SetCache(uintptr_t generation, int32_t slot) const
    {
        mCachedGeneration = generation;
        mCachedSlot = slot;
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
        mEngine = nullptr;
        mObject = nullptr;
        mObjectAtCreation = nullptr;
    }

    int64_t mId = kInvalidId;
    mutable uintptr_t mCachedGeneration = 0;
    mutable int32_t mCachedSlot = -1;
    void* mObject = nullptr;
    AuloEngineInternal** mEngine = nullptr;
    void* mObjectAtCreation = nullptr;
    // Which engine made the handle: a handle kept past DestroyAuloEngine must
    // not reach a later engine's object that got the same id or cache slot.
    uint32_t mEngineSerial = 0;
};

}  // namespace aulo
