/*
 * Exposes the character code, key code and modifier keys of a keyboard event as standard members,
 * leaving the other indices to ASEvent.
 */
#include "swfcore/script/ASKeyboardEvent.h"

#include "swfcore/script/ASValue.h"

namespace swfcore {

namespace {

enum : int32_t {
    kCharCodeMember = 89,
    kKeyCodeMember = 90,
    kAltKeyMember = 91,
    kCtrlKeyMember = 92,
    kShiftKeyMember = 93,
};

}  // namespace

bool ASKeyboardEvent::getStandardMember(int32_t index, ASValue& result)
{
    switch (index) {
    case kCharCodeMember:
        result.setNumber(charCode);
        return true;
    case kKeyCodeMember:
        result.setNumber(keyCode);
        return true;
    case kAltKeyMember:
        // Modifier keys read as the numbers 1 and 0 rather than as booleans, so a strict
        // comparison with true fails in scripts.
        result.setNumber(altKey ? 1 : 0);
        return true;
    case kCtrlKeyMember:
        result.setNumber(ctrlKey ? 1 : 0);
        return true;
    case kShiftKeyMember:
        result.setNumber(shiftKey ? 1 : 0);
        return true;
    default:
        return ASEvent::getStandardMember(index, result);
    }
}

}  // namespace swfcore
