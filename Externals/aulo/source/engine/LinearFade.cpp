/*
 * Moves a value in a straight line from a start to a target over a duration, one Advance at a
 * time.
 */
#include "aulo/engine/LinearFade.h"

namespace aulo {

float LinearFade::GetValue() const
{
    if (mElapsed >= mDuration) {
        return mTarget;
    }
    if (mDuration > 0.0f) {
        // From 1 to 0 over 2 seconds, 0.5 seconds in: 1 + 0.5 * -1 / 2 = 0.75.
        return mStart + mElapsed * (mTarget - mStart) / mDuration;
    }
    return mStart;
}

void LinearFade::Start(float current, float target, float duration)
{
    mStart = current;
    mTarget = target;
    mDuration = duration;
    mElapsed = 0.0f;
    mFinished = false;
}

void LinearFade::Advance(float dt)
{
    if (mDuration > mElapsed) {
        mElapsed += dt;
        return;
    }
    // Set only by a call made after the duration is reached, so the last step itself does not yet
    // count as finished.
    mFinished = true;
}

}  // namespace aulo
