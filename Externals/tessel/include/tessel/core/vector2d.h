/*
 * Arithmetic on a pair of coordinates, for float and integer component types; rect builds its
 * corners from it. The in-place operators do the work and return the vector itself, so calls can
 * be chained. Length, distance and normalising all start from the dot product, which is summed in
 * T, and take the root in f64.
 */
#pragma once

#include "tessel/core/dimension2d.h"
#include "tessel/core/tessel_math.h"

namespace tessel::core {

// A 2D point or direction. Operations returning a new vector run the in-place
// form on a copy, so both give bit-identical results.
template <class T>
class vector2d {
public:
    constexpr vector2d() = default;
    constexpr vector2d(T x, T y) : X(x), Y(y) {}

    // The index must be 0 or 1.
    constexpr T& operator[](u32 index) { return index == 0 ? X : Y; }
    constexpr const T& operator[](u32 index) const { return index == 0 ? X : Y; }

    constexpr vector2d& set(T x, T y)
    {
        X = x;
        Y = y;
        return *this;
    }
    constexpr vector2d& setX(T x)
    {
        X = x;
        return *this;
    }
    constexpr vector2d& setY(T y)
    {
        Y = y;
        return *this;
    }

    // Exact: a NaN component makes vectors unequal, while 0 and -0 match.
    constexpr bool operator==(const vector2d& other) const = default;

    constexpr vector2d operator-() const { return vector2d(-X, -Y); }

    constexpr vector2d& operator+=(const vector2d& other)
    {
        X += other.X;
        Y += other.Y;
        return *this;
    }
    // Moves a point by a size: width along X, height along Y.
    constexpr vector2d& operator+=(const dimension2d<T>& size)
    {
        X += size.Width;
        Y += size.Height;
        return *this;
    }
    constexpr vector2d& operator-=(const vector2d& other)
    {
        X -= other.X;
        Y -= other.Y;
        return *this;
    }
    constexpr vector2d& operator*=(T scale)
    {
        X *= scale;
        Y *= scale;
        return *this;
    }
    // Scales each axis by its own factor; dotProduct gives the scalar product.
    constexpr vector2d& operator*=(const vector2d& other)
    {
        X *= other.X;
        Y *= other.Y;
        return *this;
    }

    constexpr vector2d operator+(const vector2d& other) const { return vector2d(*this) += other; }
    constexpr vector2d operator+(const dimension2d<T>& size) const { return vector2d(*this) += size; }
    constexpr vector2d operator-(const vector2d& other) const { return vector2d(*this) -= other; }
    constexpr vector2d operator*(T scale) const { return vector2d(*this) *= scale; }
    constexpr vector2d operator*(const vector2d& other) const { return vector2d(*this) *= other; }

    // With s32 components the sum must fit 32 bits: 46341 squared is already too large.
    constexpr T dotProduct(const vector2d& other) const { return X * other.X + Y * other.Y; }
    constexpr T getLengthSQ() const { return dotProduct(*this); }
    // An integer T drops the fraction: (1, 1) has length 1.
    T getLength() const { return static_cast<T>(squareroot(static_cast<f64>(getLengthSQ()))); }
    T getDistanceFrom(const vector2d& other) const { return (*this - other).getLength(); }
    constexpr T getDistanceFromSQ(const vector2d& other) const { return (*this - other).getLengthSQ(); }

    bool equals(const vector2d& other, T tolerance) const
    {
        // Each axis is tested separately and the limit is inclusive: with tolerance 3, (0, 0)
        // equals (3, 3). Widening first keeps s32 differences from overflowing.
        return core::equals(static_cast<f64>(X), static_cast<f64>(other.X), static_cast<f64>(tolerance)) &&
               core::equals(static_cast<f64>(Y), static_cast<f64>(other.Y), static_cast<f64>(tolerance));
    }

    // A zero vector stays zero.
    vector2d& normalize()
    {
        const f64 lengthSQ = static_cast<f64>(getLengthSQ());
        // Without this exit the scale would be infinite and 0 times it NaN.
        if (lengthSQ == 0.0)
            return *this;
        const f64 scale = reciprocal_squareroot(lengthSQ);
        // An integer T truncates here: (3, 4) scaled by 0.2 becomes (0, 0).
        X = static_cast<T>(X * scale);
        Y = static_cast<T>(Y * scale);
        return *this;
    }

    // d = 1 gives this vector, d = 0 the other.
    vector2d getInterpolated(const vector2d& other, f64 d) const
    {
        // d is not clamped, so values outside 0 to 1 extrapolate. From X = 10 toward 20, d = 0.25
        // gives 15 + 2.5 = 17.5, or 17 for s32.
        const f64 inv = 1.0 - d;
        return vector2d(static_cast<T>(other.X * inv + X * d), static_cast<T>(other.Y * inv + Y * d));
    }

    T X = 0;
    T Y = 0;
};

using vector2df = vector2d<f32>;
using vector2di = vector2d<s32>;

}  // namespace tessel::core
