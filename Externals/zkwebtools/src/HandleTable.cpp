/*
 * Keeps the slots in a vector that grows until full, with freed slots chained through nextFree
 * from mFirstFree. Add takes the head of that chain before it appends, and Remove puts the slot
 * back at the head. Lookups compare the whole identifier, under the same lock.
 */
#include "HandleTable.h"

#include <cstddef>
#include <new>

#include "zkwebtools/LockScope.h"

namespace zkwebtools {

HandleTable* HandleTable::Instance()
{
    static HandleTable* const table = new (std::nothrow) HandleTable();
    return table;
}

bool HandleTable::Add(uint32_t type, uint32_t serial, RefCounted* object, uint32_t* identifier)
{
    LockScope lock(&mMutex);
    if (mFirstFree >= 0 && static_cast<size_t>(mFirstFree) < mSlots.size() && mSlots[mFirstFree].free) {
        const uint32_t index = static_cast<uint32_t>(mFirstFree);
        Slot& slot = mSlots[index];
        mFirstFree = slot.nextFree;
        // Type 2 in slot 3 with serial 5 packs to 2 + 384 + 41943040 = 41943426.
        slot = {Pack(type, index, serial), false, object, -1};
        *identifier = slot.identifier;
        return true;
    }
    mFirstFree = -1;
    if (mSlots.size() >= kMaxSlots) {
        return false;
    }
    const uint32_t index = static_cast<uint32_t>(mSlots.size());
    try {
        mSlots.push_back({Pack(type, index, serial), false, object, -1});
    } catch (const std::bad_alloc&) {
        return false;
    }
    *identifier = mSlots.back().identifier;
    return true;
}

bool HandleTable::Remove(uint32_t identifier)
{
    LockScope lock(&mMutex);
    const uint32_t index = IndexOf(identifier);
    // Freed slots hold identifier 0, so a 0 let through here could match a freed slot 0 and chain
    // it twice.
    if (identifier == 0 || index >= mSlots.size() || mSlots[index].identifier != identifier) {
        return false;
    }
    mSlots[index] = {0, true, nullptr, mFirstFree};
    mFirstFree = static_cast<int32_t>(index);
    return true;
}

RefCounted* HandleTable::Resolve(uint32_t identifier)
{
    LockScope lock(&mMutex);
    const uint32_t index = IndexOf(identifier);
    if (identifier == 0 || index >= mSlots.size()) {
        return nullptr;
    }
    const Slot& slot = mSlots[index];
    return slot.identifier == identifier && !slot.free ? slot.object : nullptr;
}

}  // namespace zkwebtools
