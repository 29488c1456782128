/*
 * Exposes button state, local and stage coordinates and the controller id of a mouse event as
 * standard members, leaving the other indices to ASEvent. The float coordinates lose their
 * fraction only when read; the event keeps them in full.
 */
#include "swfcore/script/ASMouseEvent.h"

#include "swfcore/script/ASValue.h"

namespace swfcore {

namespace {

enum : int32_t {
    kButtonDownMember = 74,
    kLocalXMember = 75,
    kLocalYMember = 76,
    kStageXMember = 77,
    kStageYMember = 78,
    kControllerIdMember = 109,
};

// Coordinates read as integers, truncated toward zero.
double truncated(float value)
{
    // 12.9 reads as 12 and -3.7 as -3, where rounding down would give -4.
    return double(int32_t(value));
}

}  // namespace

bool ASMouseEvent::getStandardMember(int32_t index, ASValue& result)
{
    switch (index) {
    case kButtonDownMember:
        result.setBool(buttonDown);
        return true;
    case kLocalXMember:
        result.setNumber(truncated(localX));
        return true;
    case kLocalYMember:
        result.setNumber(truncated(localY));
        return true;
    case kStageXMember:
        result.setNumber(truncated(stageX));
        return true;
    case kStageYMember:
        result.setNumber(truncated(stageY));
        return true;
    case kControllerIdMember:
        result.setNumber(controllerID);
        return true;
    default:
        return ASEvent::getStandardMember(index, result);
    }
}

}  // namespace swfcore
