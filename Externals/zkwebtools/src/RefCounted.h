#pragma once

#include <cstdint>

namespace zkwebtools {

// The shape of every object reached through handles (and of the core): a
// reference count guarded by the object's own lock. Release never deletes;
// only the core deletes, at its update or shutdown, once CanBeDestroyed holds.
class RefCounted {
public:
    virtual ~RefCounted() = default;
    virtual bool CanBeDestroyed() = 0;
    // Count + 1; returns the new count.
    virtual int32_t AddRef() = 0;
    // Count - 1, never below 0; returns the new count.
    virtual int32_t Release() = 0;
};

}  // namespace zkwebtools
