/*
 * Pairs a width with a height in one number type, and compares, measures and scales them with that
 * type's own arithmetic.
 */
#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::core {

// A size: texture sizes, render-target sizes, screen areas.
template <class T>
class dimension2d {
public:
    constexpr dimension2d() = default;
    constexpr dimension2d(T width, T height) : Width(width), Height(height) {}

    constexpr bool operator==(const dimension2d& other) const = default;

    constexpr dimension2d& set(T width, T height)
    {
        Width = width;
        Height = height;
        return *this;
    }

    // Multiplied in T, so the product must fit: as u32, 65536 x 65536 wraps to 0.
    constexpr T getArea() const { return Width * Height; }

    constexpr dimension2d& operator*=(T scale)
    {
        Width *= scale;
        Height *= scale;
        return *this;
    }

    // Scales a copy. The factor is a T too, so 0.5 passed to an integer size becomes 0.
    constexpr dimension2d operator*(T scale) const
    {
        dimension2d result(*this);
        return result *= scale;
    }

    T Width = 0;
    T Height = 0;
};

using dimension2di = dimension2d<s32>;
using dimension2du = dimension2d<u32>;
using dimension2df = dimension2d<f32>;

}  // namespace tessel::core
