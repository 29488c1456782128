/*
 * Tracks concurrent touches in fixed slots, with the first mActiveTouchCount entries of mOrder
 * naming the live ones. A new touch takes the next slot in that order, and an ended one is swapped
 * behind the live range.
 */
#include "zkf/input/TouchPad.h"

#include "zkf/core/Assert.h"
#include "zkf/event/EventType.h"

#include <utility>

namespace zkf {

const Touch& TouchPad::GetActiveTouch(int index) const
{
    ZKF_ASSERT(index < mActiveTouchCount);
    if (index < 0 || index >= mActiveTouchCount) {
        static const Touch kNoTouch;
        return kNoTouch;
    }
    return mTouches[mOrder[index]];
}

const Touch* TouchPad::FindTouch(int32_t touchId) const
{
    // Walks the slots and not mOrder, so ended touches are found as well.
    for (const Touch& touch : mTouches) {
        if (touch.mTouchId == touchId)
            return &touch;
    }
    return nullptr;
}

bool TouchPad::Apply(int type, int32_t touchId, int16_t x, int16_t y)
{
    if (type == IET_TOUCHPAD_BEGAN) {
        if (mActiveTouchCount >= MAX_TOUCHES)
            return false;
        mTouches[mOrder[mActiveTouchCount]].Begin(touchId, InputPoint{x, y});
        ++mActiveTouchCount;
        return true;
    }
    if (type != IET_TOUCHPAD_MOVED && type != IET_TOUCHPAD_ENDED)
        return false;

    int active = 0;
    while (active < mActiveTouchCount && mTouches[mOrder[active]].mTouchId != touchId)
        ++active;
    if (active == mActiveTouchCount)
        return false;

    mTouches[mOrder[active]].mPoints.push_back(InputPoint{x, y});
    if (type == IET_TOUCHPAD_MOVED)
        return true;
    // The ended touch keeps its id and points until its slot is reused.
    std::swap(mOrder[active], mOrder[mActiveTouchCount - 1]);
    // With order 2, 0, 1 and three live touches, ending slot 2 leaves 1, 0, 2 and a count of 2, so
    // active indexes can change.
    --mActiveTouchCount;
    return true;
}

}  // namespace zkf
