#pragma once

#include <cstdint>

#include "RefCounted.h"

namespace zkwebtools {

// An object the core owns and hands out through handles (connections and
// requests): it knows its handle identifier and is driven by the core's
// update.
class ManagedObject : public RefCounted {
public:
    uint32_t GetIdentifier() const { return mIdentifier; }
    void SetIdentifier(uint32_t identifier) { mIdentifier = identifier; }

    // Moves the object's work forward by `elapsedMs`.
    virtual void Update(uint64_t elapsedMs) { (void)elapsedMs; }
    // A transfer is running (cancelled when the core closes).
    virtual bool IsRunning() { return false; }
    virtual void Cancel() {}

private:
    uint32_t mIdentifier = 0;
};

}  // namespace zkwebtools
