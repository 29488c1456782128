#pragma once

#include "tessel/core/vector3d.h"

namespace tessel::core {

class matrix4;

// A rotation as X, Y, Z (vector part) and W (scalar part). The rotation
// operations expect unit length and the conversions produce it; nothing checks.
// A quaternion and its matrix rotate vectors identically, and Euler angles
// follow matrix4::setRotationRadians (about X, then Y, then Z).
class quaternion {
public:
    constexpr quaternion() = default;
    constexpr quaternion(f32 x, f32 y, f32 z, f32 w) : X(x), Y(y), Z(z), W(w) {}
    // From Euler angles in radians.
    quaternion(f32 x, f32 y, f32 z) { setFromEuler(x, y, z); }
    explicit quaternion(const vector3df& eulerRadians) { setFromEuler(eulerRadians.X, eulerRadians.Y, eulerRadians.Z); }
    // From the rotation part of a matrix.
    explicit quaternion(const matrix4& m) { *this = m; }

    quaternion& operator=(const matrix4& m);

    constexpr bool operator==(const quaternion& other) const = default;
    bool equals(const quaternion& other, f32 tolerance = ROUNDING_ERROR_f32) const
    {
        return core::equals(X, other.X, tolerance) && core::equals(Y, other.Y, tolerance) &&
               core::equals(Z, other.Z, tolerance) && core::equals(W, other.W, tolerance);
    }

    constexpr quaternion& set(f32 x, f32 y, f32 z, f32 w)
    {
        X = x;
        Y = y;
        Z = z;
        W = w;
        return *this;
    }
    constexpr quaternion& setX(f32 x)
    {
        X = x;
        return *this;
    }
    constexpr quaternion& setY(f32 y)
    {
        Y = y;
        return *this;
    }
    constexpr quaternion& setZ(f32 z)
    {
        Z = z;
        return *this;
    }
    constexpr f32 getX() const { return X; }
    constexpr f32 getY() const { return Y; }
    constexpr f32 getZ() const { return Z; }
    constexpr f32 getW() const { return W; }

    constexpr quaternion& makeIdentity() { return set(0.0f, 0.0f, 0.0f, 1.0f); }

    // The axis is used as given, not normalised.
    quaternion& fromAngleAxis(f32 angleRadians, const vector3df& axis);
    // For a unit quaternion: the angle in [0, 2 pi] and a unit axis ((0, 1, 0)
    // for no rotation).
    void toAngleAxis(f32& angleRadians, vector3df& axis) const;

    // Normalised result.
    quaternion& setFromEuler(f32 x, f32 y, f32 z);
    quaternion& fromEulerRadians(const vector3df& eulerRadians)
    {
        makeIdentity();
        return setFromEuler(eulerRadians.X, eulerRadians.Y, eulerRadians.Z);
    }
    // Degrees in [0, 360), read back through the rotation matrix.
    void toEuler(vector3df& eulerDegrees) const;

    // The shortest rotation turning direction from into direction to.
    quaternion& rotationFromTo(vector3df from, vector3df to);

    // Negates the vector part: the inverse of a unit quaternion.
    constexpr quaternion& makeInverse()
    {
        X = -X;
        Y = -Y;
        Z = -Z;
        return *this;
    }

    constexpr f32 dotProduct(const quaternion& q) const { return X * q.X + Y * q.Y + Z * q.Z + W * q.W; }

    // A zero quaternion stays zero.
    quaternion& normalize()
    {
        const f32 n = dotProduct(*this);
        if (n == 0.0f)
            return *this;
        return *this *= reciprocal_squareroot(n);
    }

    constexpr quaternion operator-() const { return quaternion(-X, -Y, -Z, -W); }
    constexpr quaternion operator+(const quaternion& q) const { return quaternion(X + q.X, Y + q.Y, Z + q.Z, W + q.W); }
    constexpr quaternion operator-(const quaternion& q) const { return quaternion(X - q.X, Y - q.Y, Z - q.Z, W - q.W); }
    constexpr quaternion& operator*=(f32 s)
    {
        X *= s;
        Y *= s;
        Z *= s;
        W *= s;
        return *this;
    }
    constexpr quaternion operator*(f32 s) const { return quaternion(*this) *= s; }

    // Hamilton product, this on the left: rotating by a * b applies b first.
    constexpr quaternion operator*(const quaternion& b) const
    {
        return quaternion(W * b.X + X * b.W + Y * b.Z - Z * b.Y, W * b.Y + Y * b.W + Z * b.X - X * b.Z,
                          W * b.Z + Z * b.W + X * b.Y - Y * b.X, W * b.W - X * b.X - Y * b.Y - Z * b.Z);
    }
    constexpr quaternion& operator*=(const quaternion& b) { return *this = *this * b; }

    constexpr vector3df rotateVect(const vector3df& v) const
    {
        const vector3df u(X, Y, Z);
        const vector3df uv = u.crossProduct(v);
        const vector3df uuv = u.crossProduct(uv);
        return v + uv * (2.0f * W) + uuv * 2.0f;
    }

    // All 16 elements are written: any translation in out is lost.
    void getMatrix(matrix4& out) const;
    matrix4 getMatrix() const;
    void getMatrix_transposed(matrix4& out) const;
    matrix4 getMatrix_transposed() const;

    // q1 at t = 0, q2 at t = 1, along the shorter arc; t is not clamped.
    quaternion& slerp(quaternion q1, quaternion q2, f32 t);

    f32 X = 0.0f;
    f32 Y = 0.0f;
    f32 Z = 0.0f;
    f32 W = 1.0f;
};

}  // namespace tessel::core
