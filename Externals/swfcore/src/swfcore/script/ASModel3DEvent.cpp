/*
 * Carries animation ids and a counted reference to an animator, and answers for them by name in
 * getMember, which is reached after the standard members.
 */
#include "swfcore/script/ASModel3DEvent.h"

#include <cstring>

#include "swfcore/script/ASValue.h"
#include "swfcore/script/Model3DAnimator.h"

namespace swfcore {

ASModel3DEvent::~ASModel3DEvent()
{
    setAnimator(nullptr);
}

void ASModel3DEvent::setAnimator(Model3DAnimator* animator)
{
    if (animator == mAnimator) {
        return;
    }
    // The new animator is grabbed before the old one is dropped, so a drop that frees objects
    // cannot take the new one along.
    if (animator != nullptr) {
        animator->grab();
    }
    if (mAnimator != nullptr) {
        mAnimator->drop();
    }
    mAnimator = animator;
}

bool ASModel3DEvent::getMember(const String& name, ASValue& result)
{
    const char* text = name.c_str();
    if (std::strcmp(text, "animatorID") == 0) {
        result.setNumber(animatorID);
        return true;
    }
    if (std::strcmp(text, "animationID") == 0) {
        result.setNumber(animationID);
        return true;
    }
    if (std::strcmp(text, "currentClipIndex") == 0) {
        // Without an animator the clip index reads as -1.
        result.setNumber(mAnimator != nullptr ? mAnimator->getCurrentClipIndex() : -1);
        return true;
    }
    return ASEvent::getMember(name, result);
}

}  // namespace swfcore
