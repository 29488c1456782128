/*
 * Adds the related object of a focus event as a standard member and leaves the other indices to
 * ASEvent.
 */
#include "swfcore/script/ASFocusEvent.h"

#include "swfcore/script/ASValue.h"

namespace swfcore {

namespace {

enum : int32_t {
    kRelatedObjectMember = 96,
};

}  // namespace

bool ASFocusEvent::getStandardMember(int32_t index, ASValue& result)
{
    if (index == kRelatedObjectMember) {
        result.setObject(relatedObject.get());
        return true;
    }
    return ASEvent::getStandardMember(index, result);
}

}  // namespace swfcore
