#pragma once

#include <cstdint>

namespace aulo {

class AuloEngineInternal;

// What the engine hands out for one of its objects. An id of -1 marks an
// invalid handle, on which every engine operation does nothing. The engine
// link is the address of the engine's internals pointer, which becomes null
// when the engine is destroyed, so a handle outliving it does nothing.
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

protected:
    int64_t mId = kInvalidId;
    uintptr_t mCachedGeneration = 0;
    void* mObject = nullptr;
    AuloEngineInternal** mEngine = nullptr;
    void* mObjectAtCreation = nullptr;
};

}  // namespace aulo
