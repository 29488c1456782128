#pragma once

#include <cstdint>

namespace swfcore {

// The liveness record behind weak references: shared by the object (one
// count, until its destructor) and by each WeakRef to it (one count each),
// it outlives the object until the last holder lets go. The holder count is
// 32-bit, as a sprite can have more children than 16 bits count; the record
// then takes one 8-byte unit.
struct WeakProxy {
    uint32_t holders;
    bool alive;

    void addRef() { ++holders; }
    // Frees the proxy with its last holder.
    void dropRef();
};

}  // namespace swfcore
