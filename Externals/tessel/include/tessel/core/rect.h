#pragma once

#include "tessel/core/dimension2d.h"
#include "tessel/core/vector2d.h"

namespace tessel::core {

// A rectangle by its two corners. The corners are never reordered: a lower
// right corner above or left of the upper left gives a negative size.
template <class T>
class rect {
public:
    constexpr rect() = default;
    constexpr rect(T x0, T y0, T x1, T y1) : UpperLeftCorner(x0, y0), LowerRightCorner(x1, y1) {}
    constexpr rect(const vector2d<T>& upperLeft, const vector2d<T>& lowerRight)
        : UpperLeftCorner(upperLeft), LowerRightCorner(lowerRight)
    {
    }
    constexpr rect(const vector2d<T>& position, const dimension2d<T>& size)
        : UpperLeftCorner(position), LowerRightCorner(position + size)
    {
    }

    constexpr bool operator==(const rect& other) const = default;

    constexpr rect& operator+=(const vector2d<T>& offset)
    {
        UpperLeftCorner += offset;
        LowerRightCorner += offset;
        return *this;
    }
    constexpr rect operator+(const vector2d<T>& offset) const { return rect(*this) += offset; }

    constexpr T getWidth() const { return LowerRightCorner.X - UpperLeftCorner.X; }
    constexpr T getHeight() const { return LowerRightCorner.Y - UpperLeftCorner.Y; }
    constexpr dimension2d<T> getSize() const { return dimension2d<T>(getWidth(), getHeight()); }
    constexpr T getArea() const { return getWidth() * getHeight(); }
    constexpr vector2d<T> getCenter() const
    {
        return vector2d<T>((UpperLeftCorner.X + LowerRightCorner.X) / 2, (UpperLeftCorner.Y + LowerRightCorner.Y) / 2);
    }

    constexpr bool isValid() const
    {
        return LowerRightCorner.X >= UpperLeftCorner.X && LowerRightCorner.Y >= UpperLeftCorner.Y;
    }

    // Both corners count as inside.
    constexpr bool isPointInside(const vector2d<T>& p) const
    {
        return UpperLeftCorner.X <= p.X && UpperLeftCorner.Y <= p.Y && LowerRightCorner.X >= p.X &&
               LowerRightCorner.Y >= p.Y;
    }

    // Touching edges do not count as a collision.
    constexpr bool isRectCollided(const rect& other) const
    {
        return LowerRightCorner.Y > other.UpperLeftCorner.Y && UpperLeftCorner.Y < other.LowerRightCorner.Y &&
               LowerRightCorner.X > other.UpperLeftCorner.X && UpperLeftCorner.X < other.LowerRightCorner.X;
    }

    // Limits this rectangle to the other; a rectangle outside it collapses
    // to zero size on the nearest edge.
    constexpr void clipAgainst(const rect& other)
    {
        LowerRightCorner.X = min_(LowerRightCorner.X, other.LowerRightCorner.X);
        LowerRightCorner.Y = min_(LowerRightCorner.Y, other.LowerRightCorner.Y);
        UpperLeftCorner.X = max_(UpperLeftCorner.X, other.UpperLeftCorner.X);
        UpperLeftCorner.Y = max_(UpperLeftCorner.Y, other.UpperLeftCorner.Y);
        if (UpperLeftCorner.Y > LowerRightCorner.Y)
            UpperLeftCorner.Y = LowerRightCorner.Y;
        if (UpperLeftCorner.X > LowerRightCorner.X)
            UpperLeftCorner.X = LowerRightCorner.X;
    }

    // Swaps coordinates so that the upper left corner is the smaller one.
    constexpr void repair()
    {
        if (LowerRightCorner.X < UpperLeftCorner.X) {
            const T t = LowerRightCorner.X;
            LowerRightCorner.X = UpperLeftCorner.X;
            UpperLeftCorner.X = t;
        }
        if (LowerRightCorner.Y < UpperLeftCorner.Y) {
            const T t = LowerRightCorner.Y;
            LowerRightCorner.Y = UpperLeftCorner.Y;
            UpperLeftCorner.Y = t;
        }
    }

    constexpr void addInternalPoint(const vector2d<T>& p)
    {
        UpperLeftCorner.X = min_(UpperLeftCorner.X, p.X);
        UpperLeftCorner.Y = min_(UpperLeftCorner.Y, p.Y);
        LowerRightCorner.X = max_(LowerRightCorner.X, p.X);
        LowerRightCorner.Y = max_(LowerRightCorner.Y, p.Y);
    }

    vector2d<T> UpperLeftCorner;
    vector2d<T> LowerRightCorner;
};

using recti = rect<s32>;
using rectf = rect<f32>;

}  // namespace tessel::core
