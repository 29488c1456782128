#pragma once

#include "tessel/core/vector3d.h"

namespace tessel::core {

// A segment from start to end.
template <class T>
class line3d {
public:
    constexpr line3d() = default;
    constexpr line3d(T xa, T ya, T za, T xb, T yb, T zb) : start(xa, ya, za), end(xb, yb, zb) {}
    constexpr line3d(const vector3d<T>& startPoint, const vector3d<T>& endPoint) : start(startPoint), end(endPoint) {}

    constexpr bool operator==(const line3d& other) const = default;

    constexpr void setLine(const vector3d<T>& startPoint, const vector3d<T>& endPoint)
    {
        start = startPoint;
        end = endPoint;
    }

    T getLength() const { return start.getDistanceFrom(end); }
    constexpr T getLengthSQ() const { return start.getDistanceFromSQ(end); }
    constexpr vector3d<T> getMiddle() const { return (start + end) / static_cast<T>(2); }
    constexpr vector3d<T> getVector() const { return end - start; }

    // The point of the segment nearest to p.
    vector3d<T> getClosestPoint(const vector3d<T>& p) const
    {
        const vector3d<T> v = getVector();
        const T lengthSQ = v.getLengthSQ();
        if (lengthSQ == 0)
            return start;
        const T t = clamp(static_cast<T>((p - start).dotProduct(v) / lengthSQ), T(0), T(1));
        return start + v * t;
    }

    // For a point on the line: whether it lies between the ends, ends included.
    constexpr bool isPointBetweenStartAndEnd(const vector3d<T>& p) const { return p.isBetweenPoints(start, end); }

    vector3d<T> start;
    vector3d<T> end;
};

using line3df = line3d<f32>;
using line3di = line3d<s32>;

}  // namespace tessel::core
