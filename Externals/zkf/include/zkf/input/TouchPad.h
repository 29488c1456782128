#pragma once

#include "zkf/input/Touch.h"

#include <cstdint>

namespace zkf {

// Ten touch slots. The first mActiveTouchCount entries of the order name the
// active touches in the order they began; ended slots are reused in the
// order they were released.
struct TouchPad {
    static constexpr int MAX_TOUCHES = 10;

    int32_t mOrder[MAX_TOUCHES] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    int32_t mActiveTouchCount = 0;
    Touch mTouches[MAX_TOUCHES];

    int GetActiveTouchCount() const { return mActiveTouchCount; }
    // A bad index is reported and answers a touch without id.
    const Touch& GetActiveTouch(int index) const;
    // Among all ten slots, ended touches included; null when none matches.
    const Touch* FindTouch(int32_t touchId) const;

    // Applies a touch event (IET_TOUCHPAD_BEGAN, _MOVED or _ENDED). False when
    // the pad cannot track it: an eleventh touch, or an id that is not active.
    bool Apply(int type, int32_t touchId, int16_t x, int16_t y);
};

}  // namespace zkf
