#pragma once

#include "zkf/input/InputPoint.h"

#include <cstdint>

namespace zkf {

// One finger on a touch pad: where it began and the last 60 places it moved
// to. Point 0 is the start; points 1 to n are the history, oldest first.
struct Touch {
    static constexpr int32_t UNDEFINED_TOUCH_ID = -1;
    static constexpr int MAX_HISTORY = 60;

    // The ring of the most recent positions.
    struct History {
        InputPoint mRing[MAX_HISTORY];
        int32_t mStart = 0;
        int32_t mCount = 0;

        int size() const { return mCount; }
        void clear()
        {
            mStart = 0;
            mCount = 0;
        }
        void push_back(InputPoint point)
        {
            if (mCount < MAX_HISTORY) {
                mRing[(mStart + mCount) % MAX_HISTORY] = point;
                ++mCount;
                return;
            }
            mRing[mStart] = point;
            mStart = (mStart + 1) % MAX_HISTORY;
        }
        // Oldest first; the caller keeps index below size().
        InputPoint operator[](int index) const { return mRing[(mStart + index) % MAX_HISTORY]; }
    };

    int32_t mTouchId = UNDEFINED_TOUCH_ID;
    InputPoint mStart;
    History mPoints;

    int32_t GetTouchId() const { return mTouchId; }
    InputPoint GetStartPosition() const;
    // The last point, or the start when the touch has not moved.
    InputPoint GetPosition() const;
    // A bad index is reported and answers the start position.
    InputPoint GetPoint(int index) const;
    int GetPointCount() const;

    void Begin(int32_t id, InputPoint start)
    {
        mTouchId = id;
        mStart = start;
        mPoints.clear();
    }
};

}  // namespace zkf
