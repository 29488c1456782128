#pragma once

#include "zkf/input/InputPoint.h"

#include <cstdint>

namespace zkf {

// A pointer that can be inside or outside its area, with its position at
// the start of the frame.
struct Cursor {
    static constexpr uint8_t INSIDE = 1;
    static constexpr uint8_t INSIDE_AT_START = 2;

    uint8_t mFlags = 0;
    InputPoint mPrevious;
    InputPoint mCurrent;

    void Set(bool inside, int16_t x, int16_t y)
    {
        mFlags = static_cast<uint8_t>((mFlags & INSIDE_AT_START) | (inside ? INSIDE : 0));
        mCurrent = InputPoint{x, y};
    }
    bool IsInside() const { return (mFlags & INSIDE) != 0; }
    bool WasInside() const { return (mFlags & INSIDE_AT_START) != 0; }
    InputPoint GetPosition() const { return mCurrent; }
    InputPoint GetPreviousPosition() const { return mPrevious; }

    void Update()
    {
        mFlags = IsInside() ? (INSIDE | INSIDE_AT_START) : 0;
        mPrevious = mCurrent;
    }
};

}  // namespace zkf
