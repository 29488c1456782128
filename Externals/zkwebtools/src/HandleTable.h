#pragma once

#include <cstdint>
#include <vector>

#include "zkwebtools/Mutex.h"

namespace zkwebtools {

class RefCounted;

// Maps handle identifiers to objects for the whole process. An identifier
// packs the handle type (bits 0-6), the slot index (bits 7-22) and the low 9
// bits of the creation serial (bits 23-31): a freed slot comes back with
// another serial, so a stale identifier resolves to nothing. Holds plain
// pointers and owns nothing.
class HandleTable {
public:
    static constexpr uint32_t kMaxSlots = 65536;

    // The process's table, made on first use and kept for the process (handles
    // in static storage may resolve during exit); null when it cannot be made.
    static HandleTable* Instance();

    bool Add(uint32_t type, uint32_t serial, RefCounted* object, uint32_t* identifier);
    bool Remove(uint32_t identifier);
    RefCounted* Resolve(uint32_t identifier);

    static uint32_t TypeOf(uint32_t identifier) { return identifier & 0x7Fu; }
    static uint32_t IndexOf(uint32_t identifier) { return (identifier >> 7) & 0xFFFFu; }
    static uint32_t SerialOf(uint32_t identifier) { return identifier >> 23; }

private:
    struct Slot {
        uint32_t identifier;
        bool free;
        RefCounted* object;
        int32_t nextFree;
    };

    static uint32_t Pack(uint32_t type, uint32_t index, uint32_t serial)
    {
        return (type & 0x7Fu) | ((index & 0xFFFFu) << 7) | (serial << 23);
    }

    std::vector<Slot> mSlots;
    int32_t mFirstFree = -1;
    Mutex mMutex;
};

}  // namespace zkwebtools
