/*
 * Exposes an event's type, target, current target and phase to scripts as read-only standard
 * members, and resets an event for another dispatch.
 */
#include "swfcore/script/ASEvent.h"

#include "swfcore/script/ASValue.h"

namespace swfcore {

namespace {

enum : int32_t { kTypeMember = 31, kTargetMember = 71, kCurrentTargetMember = 72, kEventPhaseMember = 73 };

}  // namespace

bool ASEvent::getStandardMember(int32_t index, ASValue& result)
{
    switch (index) {
    case kTypeMember:
        result.setString(mType);
        return true;
    case kTargetMember:
        result.setObject(target.get());
        return true;
    case kCurrentTargetMember:
        result.setObject(currentTarget.get());
        return true;
    case kEventPhaseMember:
        // Phases count from 1 for scripts, so a stored 0 reads as 1.
        result.setNumber(phase + 1);
        return true;
    default:
        return ASObject::getStandardMember(index, result);
    }
}

bool ASEvent::setStandardMember(int32_t index, const ASValue& value)
{
    switch (index) {
    case kTypeMember:
    case kTargetMember:
    case kCurrentTargetMember:
    case kEventPhaseMember:
        // Reporting success swallows the write; false would make setMemberByName store an ordinary
        // member of that name.
        return true;
    default:
        return ASObject::setStandardMember(index, value);
    }
}

void ASEvent::reset(const char* type)
{
    mType = type;
    bubbles = false;
    stoppedImmediately = false;
    // With this phase a plain dispatchEvent picks the non-capture listeners.
    phase = kTarget;
    target = nullptr;
    currentTarget = nullptr;
}

}  // namespace swfcore
