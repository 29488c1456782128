#pragma once

#include <cstdint>
#include <vector>

#include "aulo/core/SAllocator.h"
#include "aulo/engine/Group.h"

namespace aulo {

struct GroupParams;

// The tree of sound groups under group 0, "master". An emitter's gain and
// pitch are multiplied by its group's values and those of every ancestor.
// Groups are never removed. The engine mutex guards it: every caller holds it.
class GroupManager {
public:
    // Ids 0 to 500.
    static constexpr int32_t kMaxGroupId = 500;

    GroupManager();
    GroupManager(const GroupManager&) = delete;
    GroupManager& operator=(const GroupManager&) = delete;

    // The new group's id, or -1 for a null name, an invalid parent, a full
    // table or no memory.
    int32_t AddGroup(const GroupParams& params);
    // Applies the values, then the parent; false (with the values applied)
    // when the parent is refused, and false without any change for a group
    // that does not exist.
    bool SetGroup(int32_t id, const GroupParams& params);
    // The first group in use with that name (any case, first 31 characters).
    int32_t GetGroupId(const char* name) const;
    bool IsValid(int32_t id) const;
    // True when b is a or one of a's ancestors.
    bool IsAncestor(int32_t a, int32_t b) const;
    bool SetGroupGain(int32_t id, float gain, float seconds);
    // The product over the group and its ancestors, at most 2; 1.0 for an id
    // outside the table.
    float GetEffectiveGain(int32_t id) const;
    float GetEffectivePitch(int32_t id) const;
    void Update(float seconds);

    int32_t GetGroupCount() const { return static_cast<int32_t>(mGroups.size()); }
    // Null for an id that is not valid.
    const Group* GetGroup(int32_t id) const { return IsValid(id) ? &mGroups[size_t(id)] : nullptr; }

private:
    float EffectiveProduct(int32_t id, float (Group::*value)() const) const;

    std::vector<Group, SAllocator<Group>> mGroups;
};

}  // namespace aulo
