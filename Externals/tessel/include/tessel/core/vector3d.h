#pragma once

#include <type_traits>

#include "tessel/core/tessel_math.h"

namespace tessel::core {

// A 3D point or direction. Operations returning a new vector run the in-place
// form on a copy of the left operand, so both give bit-identical results.
template <class T>
class vector3d {
public:
    constexpr vector3d() = default;
    constexpr vector3d(T x, T y, T z) : X(x), Y(y), Z(z) {}
    constexpr explicit vector3d(T all) : X(all), Y(all), Z(all) {}

    // The index must be 0, 1 or 2.
    constexpr T& operator[](u32 index) { return index == 0 ? X : (index == 1 ? Y : Z); }
    constexpr const T& operator[](u32 index) const { return index == 0 ? X : (index == 1 ? Y : Z); }

    constexpr T getX() const { return X; }
    constexpr T getY() const { return Y; }
    constexpr T getZ() const { return Z; }

    constexpr vector3d& set(T x, T y, T z)
    {
        X = x;
        Y = y;
        Z = z;
        return *this;
    }
    constexpr vector3d& setX(T x)
    {
        X = x;
        return *this;
    }
    constexpr vector3d& setY(T y)
    {
        Y = y;
        return *this;
    }
    constexpr vector3d& setZ(T z)
    {
        Z = z;
        return *this;
    }

    // Exact comparison: no tolerance, and a NaN component makes vectors unequal.
    constexpr bool operator==(const vector3d& other) const = default;

    bool equals(const vector3d& other, T tolerance = static_cast<T>(ROUNDING_ERROR_f32)) const
    {
        return core::equals(static_cast<f64>(X), static_cast<f64>(other.X), static_cast<f64>(tolerance)) &&
               core::equals(static_cast<f64>(Y), static_cast<f64>(other.Y), static_cast<f64>(tolerance)) &&
               core::equals(static_cast<f64>(Z), static_cast<f64>(other.Z), static_cast<f64>(tolerance));
    }

    constexpr vector3d operator-() const { return vector3d(-X, -Y, -Z); }

    constexpr vector3d& operator+=(const vector3d& other)
    {
        X += other.X;
        Y += other.Y;
        Z += other.Z;
        return *this;
    }
    constexpr vector3d& operator-=(const vector3d& other)
    {
        X -= other.X;
        Y -= other.Y;
        Z -= other.Z;
        return *this;
    }
    constexpr vector3d& operator*=(T scale)
    {
        X *= scale;
        Y *= scale;
        Z *= scale;
        return *this;
    }
    constexpr vector3d& operator*=(const vector3d& other)
    {
        X *= other.X;
        Y *= other.Y;
        Z *= other.Z;
        return *this;
    }
    // Float vectors multiply by the reciprocal, rounded to T first.
    constexpr vector3d& operator/=(T divisor)
    {
        if constexpr (std::is_floating_point_v<T>)
            return *this *= static_cast<T>(T(1) / divisor);
        X /= divisor;
        Y /= divisor;
        Z /= divisor;
        return *this;
    }
    constexpr vector3d& operator/=(const vector3d& other)
    {
        X /= other.X;
        Y /= other.Y;
        Z /= other.Z;
        return *this;
    }

    constexpr vector3d operator+(const vector3d& other) const { return vector3d(*this) += other; }
    constexpr vector3d operator-(const vector3d& other) const { return vector3d(*this) -= other; }
    constexpr vector3d operator*(T scale) const { return vector3d(*this) *= scale; }
    constexpr vector3d operator*(const vector3d& other) const { return vector3d(*this) *= other; }
    constexpr vector3d operator/(T divisor) const { return vector3d(*this) /= divisor; }
    constexpr vector3d operator/(const vector3d& other) const { return vector3d(*this) /= other; }

    constexpr T dotProduct(const vector3d& other) const { return X * other.X + Y * other.Y + Z * other.Z; }

    // This vector on the left.
    constexpr vector3d crossProduct(const vector3d& p) const
    {
        return vector3d(Y * p.Z - Z * p.Y, Z * p.X - X * p.Z, X * p.Y - Y * p.X);
    }
    constexpr void crossProduct(vector3d& out, const vector3d& p) const { out = crossProduct(p); }

    constexpr T getLengthSQ() const { return dotProduct(*this); }
    T getLength() const { return static_cast<T>(squareroot(static_cast<f64>(getLengthSQ()))); }
    constexpr T getDistanceFromSQ(const vector3d& other) const { return (*this - other).getLengthSQ(); }
    T getDistanceFrom(const vector3d& other) const { return (*this - other).getLength(); }

    // A zero vector stays zero and nothing is divided.
    vector3d& normalize()
    {
        const f64 lengthSQ = static_cast<f64>(getLengthSQ());
        if (lengthSQ == 0.0)
            return *this;
        const f64 scale = reciprocal_squareroot(lengthSQ);
        X = static_cast<T>(X * scale);
        Y = static_cast<T>(Y * scale);
        Z = static_cast<T>(Z * scale);
        return *this;
    }

    vector3d& setLength(T newLength)
    {
        normalize();
        return *this *= newLength;
    }

    constexpr vector3d& invert() { return *this = -*this; }

    // Within the segment's bounding distance from both ends; the point is
    // expected to lie on the line through them.
    constexpr bool isBetweenPoints(const vector3d& begin, const vector3d& end) const
    {
        const T lengthSQ = (end - begin).getLengthSQ();
        return getDistanceFromSQ(begin) <= lengthSQ && getDistanceFromSQ(end) <= lengthSQ;
    }

    // Rotations by an angle in degrees about an axis through a centre; a
    // positive angle turns X toward Z (XZ), X toward Y (XY), Y toward Z (YZ).
    void rotateXZBy(f64 degrees, const vector3d& center = vector3d()) { rotatePair(X, Z, center.X, center.Z, degrees); }
    void rotateXYBy(f64 degrees, const vector3d& center = vector3d()) { rotatePair(X, Y, center.X, center.Y, degrees); }
    void rotateYZBy(f64 degrees, const vector3d& center = vector3d()) { rotatePair(Y, Z, center.Y, center.Z, degrees); }

    // d = 1 gives this vector, d = 0 the other.
    vector3d getInterpolated(const vector3d& other, f64 d) const
    {
        const f64 inv = 1.0 - d;
        return vector3d(static_cast<T>(other.X * inv + X * d), static_cast<T>(other.Y * inv + Y * d),
                        static_cast<T>(other.Z * inv + Z * d));
    }

    // Sets this vector to a at d = 1 and to b at d = 0.
    vector3d& interpolate(const vector3d& a, const vector3d& b, f64 d)
    {
        X = static_cast<T>(static_cast<f64>(b.X) + (a.X - b.X) * d);
        Y = static_cast<T>(static_cast<f64>(b.Y) + (a.Y - b.Y) * d);
        Z = static_cast<T>(static_cast<f64>(b.Z) + (a.Z - b.Z) * d);
        return *this;
    }

    T X = 0;
    T Y = 0;
    T Z = 0;

private:
    static void rotatePair(T& a, T& b, T centerA, T centerB, f64 degrees)
    {
        const f64 radians = degrees * DEGREES_TO_RADIANS_F64;
        const f64 cs = std::cos(radians);
        const f64 sn = std::sin(radians);
        const f64 da = static_cast<f64>(a) - centerA;
        const f64 db = static_cast<f64>(b) - centerB;
        a = static_cast<T>(da * cs - db * sn + centerA);
        b = static_cast<T>(da * sn + db * cs + centerB);
    }
};

template <class S, class T>
requires std::is_arithmetic_v<S>
constexpr vector3d<T> operator*(S scale, const vector3d<T>& v)
{
    return v * static_cast<T>(scale);
}

using vector3df = vector3d<f32>;
using vector3di = vector3d<s32>;

}  // namespace tessel::core
