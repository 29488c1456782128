#pragma once

#include <cstdint>

namespace zkwebtools {

// A user's reference to a library object: a 32-bit identifier resolved
// through the process's handle table at every use, so a handle whose object
// is gone answers kResultInvalidHandle instead of touching freed memory. Each
// live handle holds one reference on its object. Identifier 0 is the invalid
// handle.
class Handle {
public:
    Handle() = default;
    // Takes a reference on the object when the identifier resolves.
    explicit Handle(uint32_t identifier);
    Handle(const Handle& other);
    Handle& operator=(const Handle& other);
    virtual ~Handle();

    // Drops the reference; kResultInvalidHandle when the identifier does not
    // resolve. Either way the identifier becomes 0.
    int32_t Release();
    bool IsValid() const;
    uint32_t GetIdentifier() const { return mIdentifier; }

private:
    uint32_t mIdentifier = 0;
};

}  // namespace zkwebtools
