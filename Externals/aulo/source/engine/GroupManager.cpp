/*
 * Keeps the groups in a table where the index is the id, with slot 0 as the master and the parent
 * ids forming a tree. The effective gain or pitch of a group is the product of the values on its
 * way up to the root. Update has to be called with the elapsed seconds for timed fades to move on.
 */
#include "aulo/engine/GroupManager.h"

#include <cctype>
#include <new>

#include "aulo/engine/GroupParams.h"

namespace aulo {

namespace {

// Group names compare without case over their first 31 characters.
bool SameGroupName(const char* stored, const char* name)
{
    for (int i = 0; i < Group::kNameCapacity - 1; ++i) {
        // The cast matters because tolower is undefined for negative char values.
        const int a = std::tolower(static_cast<unsigned char>(stored[i]));
        const int b = std::tolower(static_cast<unsigned char>(name[i]));
        if (a != b) {
            return false;
        }
        if (a == 0) {
            return true;
        }
    }
    return true;
}

}  // namespace

GroupManager::GroupManager()
{
    // The master group's slot is reserved with the table; without memory the
    // table stays empty and every operation refuses.
    try {
        mGroups.reserve(8);
        mGroups.emplace_back();
    } catch (const std::bad_alloc&) {
        return;
    }
    mGroups[0].Reset(0, "master", -1);
}

int32_t GroupManager::AddGroup(const GroupParams& params)
{
    if (!params.name || !IsValid(params.parent)) {
        return -1;
    }
    size_t index = 0;
    while (index < mGroups.size() && mGroups[index].IsUsed()) {
        ++index;
    }
    if (index > size_t(kMaxGroupId)) {
        return -1;
    }
    if (index == mGroups.size()) {
        try {
            mGroups.emplace_back();
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    // The reference is taken only now, because growing the table may move the groups.
    Group& group = mGroups[index];
    group.Reset(int32_t(index), params.name, params.parent);
    group.SetGain(params.gain, 0.0f);
    group.SetEnabled(params.enabled, 0.0f);
    group.SetPitch(params.pitch, 0.0f);
    return int32_t(index);
}

bool GroupManager::SetGroup(int32_t a, const GroupParams& params)
{
    if (!IsValid(a)) {
        return false;
    }
    Group& group = mGroups[size_t(a)];
    // These four settings are kept even if the parent is refused below and the result is false.
    group.SetEnabled(params.enabled, 0.0f);
    group.SetGain(params.gain, 0.0f);
    group.SetName(params.name);
    group.SetPitch(params.pitch, 0.0f);
    const int32_t b = params.parent;
    if (b == group.GetParent() || (a == 0 && b == 0)) {
        return true;
    }
    // The master group keeps no parent, and no group may hang below itself.
    if (uint32_t(b) >= mGroups.size() || b == a || a == 0 || IsAncestor(b, a)) {
        return false;
    }
    group.SetParent(b);
    return true;
}

int32_t GroupManager::GetGroupId(const char* name) const
{
    if (!name) {
        return -1;
    }
    // Names need not be unique; the lowest id wins.
    for (const Group& group : mGroups) {
        if (group.IsUsed() && SameGroupName(group.GetName(), name)) {
            return group.GetId();
        }
    }
    return -1;
}

bool GroupManager::IsValid(int32_t id) const
{
    return id >= 0 && size_t(id) < mGroups.size() && mGroups[size_t(id)].IsUsed();
}

// Walks up from a, with a itself included, and is true when b is met; SetGroup asks this with the
// new parent as a.
bool GroupManager::IsAncestor(int32_t a, int32_t b) const
{
    // The parent chain is acyclic (SetGroup refuses cycles), so this ends.
    for (int32_t id = a; IsValid(id); id = mGroups[size_t(id)].GetParent()) {
        if (id == b) {
            return true;
        }
    }
    return false;
}

bool GroupManager::SetGroupGain(int32_t id, float gain, float seconds)
{
    if (!IsValid(id)) {
        return false;
    }
    mGroups[size_t(id)].SetGain(gain, seconds);
    return true;
}

float GroupManager::EffectiveProduct(int32_t id, float (Group::*value)() const) const
{
    float product = 1.0f;
    // The master's parent is -1, which ends the walk; an id outside the table gives 1.0.
    for (int32_t at = id; at >= 0 && size_t(at) < mGroups.size(); at = mGroups[size_t(at)].GetParent()) {
        product *= (mGroups[size_t(at)].*value)();
    }
    // The cap applies to the finished product only: 2.0 * 2.0 * 0.25 gives 1.0, where capping at
    // each step would give 0.5.
    return product > 2.0f ? 2.0f : product;
}

float GroupManager::GetEffectiveGain(int32_t id) const
{
    return EffectiveProduct(id, &Group::GetGainValue);
}

float GroupManager::GetEffectivePitch(int32_t id) const
{
    return EffectiveProduct(id, &Group::GetPitchValue);
}

void GroupManager::Update(float seconds)
{
    for (Group& group : mGroups) {
        if (group.IsUsed()) {
            group.Advance(seconds);
        }
    }
}

}  // namespace aulo
