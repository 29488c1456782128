/*
 * Keeps a segment as two end points, leaves lengths to vector2d, and finds crossings by solving
 * for the fraction along each segment where they meet.
 */
#pragma once

#include "tessel/core/vector2d.h"

namespace tessel::core {

// A 2D segment from start to end.
template <class T>
class line2d {
public:
    constexpr line2d() = default;
    constexpr line2d(T xa, T ya, T xb, T yb) : start(xa, ya), end(xb, yb) {}
    constexpr line2d(const vector2d<T>& startPoint, const vector2d<T>& endPoint) : start(startPoint), end(endPoint) {}

    constexpr bool operator==(const line2d& other) const = default;

    T getLength() const { return start.getDistanceFrom(end); }
    constexpr T getLengthSQ() const { return start.getDistanceFromSQ(end); }
    constexpr vector2d<T> getMiddle() const
    {
        return vector2d<T>((start.X + end.X) / static_cast<T>(2), (start.Y + end.Y) / static_cast<T>(2));
    }
    constexpr vector2d<T> getVector() const { return end - start; }

    // Whether the two segments cross or touch; out receives the crossing
    // point. Parallel segments (collinear ones included) give false.
    bool intersectWith(const line2d& other, vector2d<T>& out) const
    {
        // Widened before subtracting, so s32 ends far apart cannot overflow.
        const f64 d1x = static_cast<f64>(end.X) - start.X;
        const f64 d1y = static_cast<f64>(end.Y) - start.Y;
        const f64 d2x = static_cast<f64>(other.end.X) - other.start.X;
        const f64 d2y = static_cast<f64>(other.end.Y) - other.start.Y;
        // Cross product of the two directions; also zero when either segment has no length, and
        // the divisions below need it nonzero.
        const f64 denominator = d2y * d1x - d2x * d1y;
        if (denominator == 0.0)
            return false;
        const f64 sx = static_cast<f64>(start.X) - other.start.X;
        const f64 sy = static_cast<f64>(start.Y) - other.start.Y;
        // Fractions along this segment and the other: (0,0)-(4,4) against (0,4)-(4,0) has
        // denominator -32 and gives 0.5 for both, so out is (2,2).
        const f64 ua = (d2x * sy - d2y * sx) / denominator;
        const f64 ub = (d1x * sy - d1y * sx) / denominator;
        // 0 and 1 pass, so touching ends count; out is written only on success.
        if (ua < 0.0 || ua > 1.0 || ub < 0.0 || ub > 1.0)
            return false;
        // An integer T drops the fraction here: 2.5 becomes 2.
        out.X = static_cast<T>(start.X + ua * d1x);
        out.Y = static_cast<T>(start.Y + ua * d1y);
        return true;
    }

    vector2d<T> start;
    vector2d<T> end;
};

using line2df = line2d<f32>;
using line2di = line2d<s32>;

}  // namespace tessel::core
