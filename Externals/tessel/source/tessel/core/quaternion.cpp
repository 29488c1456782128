/*
 * Converts rotations between quaternions, matrices, angle and axis, and Euler angles, and
 * interpolates between two quaternions. The matrix formulas assume unit length, so conversions
 * whose rounding could drift from it finish with normalize(). Reading and writing a matrix rely on
 * the same element layout, so a sign changed on one side must change on the other.
 */
#include "tessel/core/quaternion.h"

#include <cmath>

#include "tessel/core/matrix4.h"

namespace tessel::core {

quaternion& quaternion::operator=(const matrix4& m)
{
    const f32* M = m.M;
    const f32 trace = M[0] + M[5] + M[10];

    // Branches 2 to 4 give the negation of the usual quaternion; callers rely
    // on which of q and -q a converted rotation gets.
    if (trace > 0.0f) {
        // With the layout getMatrix writes, trace + 1 is 4W², so s is 2W and k is 1 / (4W). M[6] -
        // M[9] is 4XW, which k reduces to X.
        const f32 s = squareroot(trace + 1.0f);
        const f32 k = 0.5f / s;
        X = k * (M[6] - M[9]);
        Y = k * (M[8] - M[2]);
        Z = k * (M[1] - M[4]);
        W = 0.5f * s;
    } else if (M[5] < M[0] && M[10] < M[0]) {
        // Taking the largest diagonal element keeps s well away from zero in the division below. A
        // half turn about X has the diagonal 1, -1, -1, so s = 2, X = -1 and W = 0.
        const f32 s = squareroot(1.0f + M[0] - M[5] - M[10]);
        const f32 k = 0.5f / s;
        X = -0.5f * s;
        Y = -k * (M[1] + M[4]);
        Z = -k * (M[8] + M[2]);
        W = k * (M[9] - M[6]);
    } else if (M[10] < M[5]) {
        const f32 s = squareroot(1.0f + M[5] - M[0] - M[10]);
        const f32 k = 0.5f / s;
        X = -k * (M[1] + M[4]);
        Y = -0.5f * s;
        Z = -k * (M[6] + M[9]);
        W = k * (M[2] - M[8]);
    } else {
        // Three equal diagonal elements end here too: a 120 degree turn about (1, 1, 1) has a zero
        // diagonal, giving s = 1 and Z = -0.5.
        const f32 s = squareroot(1.0f + M[10] - M[0] - M[5]);
        const f32 k = 0.5f / s;
        X = -k * (M[2] + M[8]);
        Y = -k * (M[6] + M[9]);
        Z = -0.5f * s;
        W = k * (M[4] - M[1]);
    }
    return normalize();
}

quaternion& quaternion::fromAngleAxis(f32 angleRadians, const vector3df& axis)
{
    // The axis must have unit length, as nothing normalizes it here: a half turn about an axis of
    // length 2 gives a quaternion of length 2.
    const f32 half = angleRadians * 0.5f;
    const f32 s = sinf32(half);
    X = axis.X * s;
    Y = axis.Y * s;
    Z = axis.Z * s;
    W = cosf32(half);
    return *this;
}

void quaternion::toAngleAxis(f32& angleRadians, vector3df& axis) const
{
    const f32 scale = squareroot(X * X + Y * Y + Z * Z);
    // Catches the identity, which has no axis to divide out, and a W that rounding has pushed
    // outside the domain of acos.
    if (iszero(scale) || W > 1.0f || W < -1.0f) {
        angleRadians = 0.0f;
        axis.set(0.0f, 1.0f, 0.0f);
        return;
    }
    const f32 inv = 1.0f / scale;
    angleRadians = 2.0f * acosf32(W);
    axis.set(X * inv, Y * inv, Z * inv);
}

quaternion& quaternion::setFromEuler(f32 x, f32 y, f32 z)
{
    // Takes radians, whereas toEuler gives degrees. The x turn is applied first, then y, then z.
    const f64 halfX = static_cast<f64>(x) * 0.5;
    const f64 halfY = static_cast<f64>(y) * 0.5;
    const f64 halfZ = static_cast<f64>(z) * 0.5;
    const f64 sr = std::sin(halfX);
    const f64 cr = std::cos(halfX);
    const f64 sp = std::sin(halfY);
    const f64 cp = std::cos(halfY);
    const f64 sy = std::sin(halfZ);
    const f64 cy = std::cos(halfZ);

    const f64 cpcy = cp * cy;
    const f64 spcy = sp * cy;
    const f64 cpsy = cp * sy;
    const f64 spsy = sp * sy;

    X = static_cast<f32>(sr * cpcy - cr * spsy);
    Y = static_cast<f32>(cr * spcy + sr * cpsy);
    Z = static_cast<f32>(cr * cpsy - sr * spcy);
    W = static_cast<f32>(cr * cpcy + sr * spsy);
    return normalize();
}

void quaternion::toEuler(vector3df& eulerDegrees) const
{
    eulerDegrees = getMatrix().getRotationDegrees();
}

quaternion& quaternion::rotationFromTo(vector3df from, vector3df to)
{
    from.normalize();
    to.normalize();
    const f32 d = from.dotProduct(to);
    if (d >= 1.0f)
        return makeIdentity();

    if (d <= -1.0f) {
        // Opposite directions: half a turn about any axis perpendicular to from.
        vector3df axis = vector3df(1.0f, 0.0f, 0.0f).crossProduct(from);
        // The cross product vanishes when from lies along X itself; the Y axis is then certain to
        // give a perpendicular.
        if (axis.getLengthSQ() == 0.0f)
            axis = vector3df(0.0f, 1.0f, 0.0f).crossProduct(from);
        axis.normalize();
        return fromAngleAxis(PI, axis);
    }

    // s is twice the cosine of half the angle, so the cross product divided by s has the sine of
    // half the angle as its length. For a right angle d = 0, s = 1.414 and W = 0.707.
    const f32 s = squareroot((1.0f + d) * 2.0f);
    const vector3df c = from.crossProduct(to) * (1.0f / s);
    set(c.X, c.Y, c.Z, s * 0.5f);
    return normalize();
}

void quaternion::getMatrix(matrix4& out) const
{
    f32* M = out.M;
    M[0] = 1.0f - 2.0f * Y * Y - 2.0f * Z * Z;
    M[1] = 2.0f * X * Y + 2.0f * Z * W;
    M[2] = 2.0f * X * Z - 2.0f * Y * W;
    M[3] = 0.0f;
    M[4] = 2.0f * X * Y - 2.0f * Z * W;
    M[5] = 1.0f - 2.0f * X * X - 2.0f * Z * Z;
    M[6] = 2.0f * Y * Z + 2.0f * X * W;
    M[7] = 0.0f;
    M[8] = 2.0f * X * Z + 2.0f * Y * W;
    M[9] = 2.0f * Y * Z - 2.0f * X * W;
    M[10] = 1.0f - 2.0f * X * X - 2.0f * Y * Y;
    M[11] = 0.0f;
    M[12] = 0.0f;
    M[13] = 0.0f;
    M[14] = 0.0f;
    M[15] = 1.0f;
}

matrix4 quaternion::getMatrix() const
{
    // getMatrix(m) writes all sixteen elements, so the matrix needs no starting value.
    matrix4 m(EMC_NOTHING);
    getMatrix(m);
    return m;
}

void quaternion::getMatrix_transposed(matrix4& out) const
{
    getMatrix(out);
    f32* M = out.M;
    const auto swap = [M](int a, int b) {
        const f32 t = M[a];
        M[a] = M[b];
        M[b] = t;
    };
    // The other off-diagonal elements are zero, so three swaps transpose the whole matrix.
    swap(1, 4);
    swap(2, 8);
    swap(6, 9);
}

matrix4 quaternion::getMatrix_transposed() const
{
    matrix4 m(EMC_NOTHING);
    getMatrix_transposed(m);
    return m;
}

quaternion& quaternion::slerp(quaternion q1, quaternion q2, f32 t)
{
    f32 d = q1.dotProduct(q2);
    // q and -q are the same rotation; flipping one makes the blend take the shorter arc. Both
    // arguments are copies, so either may be *this.
    if (d < 0.0f) {
        q1 = -q1;
        d = -d;
    }

    // The threshold is the f32 0.05 compared in f64.
    if (1.0 - static_cast<f64>(d) >= static_cast<f64>(0.05f)) {
        // Reached with d up to about 0.95, an angle of at least 18 degrees, so the sine is no tiny
        // divisor. A d rounded above 1 takes the linear path instead of entering acos.
        const f32 theta = acosf32(d);
        const f32 invSinTheta = 1.0f / sinf32(theta);
        const f32 scale1 = sinf32(theta * (1.0f - t)) * invSinTheta;
        const f32 scale2 = sinf32(theta * t) * invSinTheta;
        *this = q1 * scale1 + q2 * scale2;
        return *this;
    }

    // Nearly equal: sin(theta) would lose its precision.
    *this = q1 + (q2 - q1) * t;
    return normalize();
}

}  // namespace tessel::core
