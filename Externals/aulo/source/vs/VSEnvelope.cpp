/*
 * Maps an input value to an output through a curve of points, which must be sorted by rising x.
 * Outside the points the first or last value holds, and an envelope without points gives 1. A
 * second lookup also reports the lowest point passed since the previous input, so a dip between
 * two updates is not lost.
 */
#include "aulo/vs/VSEnvelope.h"

#include <cmath>
#include <cstring>

namespace aulo::vs {

VSEnvelope::VSEnvelope(const char* name, int32_t input, int32_t output) : mInput(input), mOutput(output)
{
    std::strncpy(mName, name, sizeof(mName) - 1);
}

bool VSEnvelope::CopyFrom(const VSEnvelope& other)
{
    // The points are copied first because only that can fail, which leaves the other fields
    // untouched.
    if (!mPoints.CopyFrom(other.mPoints)) {
        return false;
    }
    std::memcpy(mName, other.mName, sizeof(mName));
    mInput = other.mInput;
    mOutput = other.mOutput;
    return true;
}

float VSEnvelope::Evaluate(float x) const
{
    const int32_t count = mPoints.Count();
    if (count == 0) {
        return 1.0f;
    }
    if (x < mPoints[0].x) {
        return mPoints[0].y;
    }
    for (int32_t i = 1; i < count; ++i) {
        const Point& p1 = mPoints[i];
        // Of several points with the same x the last one starts the segment, so a vertical step
        // takes its upper-index value at that x.
        if (p1.x <= x) {
            continue;
        }
        const Point& p0 = mPoints[i - 1];
        const float span = p1.x - p0.x;
        if (!(span > 0.0f) || p0.y == p1.y) {
            return p0.y;
        }
        const float t = (x - p0.x) / span;
        // The curve belongs to the segment's start point. Between values 0 and 1 at t = 0.25,
        // curve 0 gives 0.25 and curve 1 about 0.146.
        switch (p0.curve) {
        case 0:
            return p0.y + t * (p1.y - p0.y);
        case 1:
            return p0.y + (p1.y - p0.y) * (1.0f - std::cos(3.14159265f * t)) * 0.5f;
        default:
            // Curves without a defined shape hold their start value.
            return p0.y;
        }
    }
    return mPoints[count - 1].y;
}

// Only clears exact and never sets it, so the caller must initialise it.
float VSEnvelope::EvaluateWithMinimum(float x, float previousX, bool& exact, float& minimum) const
{
    const float value = Evaluate(x);
    minimum = value;
    const int32_t count = mPoints.Count();
    if (count == 0 || x < mPoints[0].x) {
        return value;
    }
    // P1: the first point beyond x (the last one when x is past them all).
    int32_t next = 1;
    while (next < count && mPoints[next].x <= x) {
        ++next;
    }
    if (x < previousX) {
        // Moving down: the points between x and where it came from.
        for (int32_t i = next; i < count - 1 && mPoints[i].x < previousX; ++i) {
            if (mPoints[i].y < minimum) {
                minimum = mPoints[i].y;
                exact = false;
            }
        }
    } else if (x > previousX) {
        // With linear points (0, 1), (5, 0) and (10, 1), moving from 2 to 8 returns 0.6 but a
        // minimum of 0, from the point at 5.
        for (int32_t i = next - 1; i >= 0 && mPoints[i].x > previousX; --i) {
            if (mPoints[i].y < minimum) {
                minimum = mPoints[i].y;
                exact = false;
            }
        }
    }
    return value;
}

}  // namespace aulo::vs
