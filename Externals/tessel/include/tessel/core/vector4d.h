#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::core {

// Four components carried as one value (attribute values, homogeneous points);
// it has no arithmetic of its own.
template <class T>
class vector4d {
public:
    constexpr vector4d() = default;
    constexpr vector4d(T x, T y, T z, T w) : X(x), Y(y), Z(z), W(w) {}

    // The index must be 0 to 3.
    constexpr T& operator[](u32 index) { return index == 0 ? X : (index == 1 ? Y : (index == 2 ? Z : W)); }
    constexpr const T& operator[](u32 index) const { return index == 0 ? X : (index == 1 ? Y : (index == 2 ? Z : W)); }

    constexpr vector4d& set(T x, T y, T z, T w)
    {
        X = x;
        Y = y;
        Z = z;
        W = w;
        return *this;
    }

    constexpr bool operator==(const vector4d& other) const = default;

    T X = 0;
    T Y = 0;
    T Z = 0;
    T W = 0;
};

using vector4df = vector4d<f32>;

}  // namespace tessel::core
