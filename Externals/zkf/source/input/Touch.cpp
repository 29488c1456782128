/*
 * Reads back the path of one touch, whose start is stored apart from the later points: index 0 is
 * the start and index n is mPoints[n - 1].
 */
#include "zkf/input/Touch.h"

#include "zkf/core/Assert.h"

namespace zkf {

InputPoint Touch::GetStartPosition() const
{
    ZKF_ASSERT(mTouchId != UNDEFINED_TOUCH_ID);
    return mStart;
}

InputPoint Touch::GetPosition() const
{
    ZKF_ASSERT(mTouchId != UNDEFINED_TOUCH_ID);
    return mPoints.size() == 0 ? mStart : mPoints[mPoints.size() - 1];
}

InputPoint Touch::GetPoint(int index) const
{
    ZKF_ASSERT(mTouchId != UNDEFINED_TOUCH_ID);
    ZKF_ASSERT(index >= 0 && index < (int)mPoints.size() + 1);
    if (index <= 0 || index > mPoints.size())
        return mStart;
    return mPoints[index - 1];
}

int Touch::GetPointCount() const
{
    ZKF_ASSERT(mTouchId != UNDEFINED_TOUCH_ID);
    // The start counts too, so a touch that never moved has one point.
    return mPoints.size() + 1;
}

}  // namespace zkf
