/*
 * Provides a 4 by 4 transform for 3D placement, stored row by row as m[row * 4 + column] and
 * applied to column vectors. fromMatrix() lifts a 2D matrix into it, and the rotations are built
 * as separate matrices and multiplied in through concatenate(). Both set only the entries they
 * need and rely on a new Matrix4x4 being the identity.
 */
#include "swfcore/swf/Matrix4x4.h"

#include <cmath>

#include "swfcore/swf/Matrix.h"

namespace swfcore {

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

}  // namespace

Matrix4x4 Matrix4x4::fromMatrix(const Matrix& matrix)
{
    Matrix4x4 r;
    r.m[0] = matrix.a;
    r.m[1] = matrix.b;
    // The translation goes in the fourth column, so index 2, the z factor, is skipped.
    r.m[3] = matrix.tx;
    r.m[4] = matrix.c;
    r.m[5] = matrix.d;
    r.m[7] = matrix.ty;
    return r;
}

// inner is applied before the transform already held. The product is gathered in out, so the
// entries are not overwritten while still needed.
void Matrix4x4::concatenate(const Matrix4x4& inner)
{
    float out[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += double(m[r * 4 + k]) * inner.m[k * 4 + c];
            }
            out[r * 4 + c] = float(sum);
        }
    }
    for (int i = 0; i < 16; ++i) {
        m[i] = out[i];
    }
}

// The turn acts on points before the existing transform does. At 90 degrees (0, 1, 0) goes to (0,
// 0, 1).
void Matrix4x4::rotateX(float degrees)
{
    const double a = degrees * kDegreesToRadians;
    Matrix4x4 rotation;
    rotation.m[5] = float(std::cos(a));
    rotation.m[6] = float(-std::sin(a));
    rotation.m[9] = float(std::sin(a));
    rotation.m[10] = float(std::cos(a));
    concatenate(rotation);
}

// The signs sit the other way round than in rotateX(): at 90 degrees (1, 0, 0) goes to (0, 0, -1).
void Matrix4x4::rotateY(float degrees)
{
    const double a = degrees * kDegreesToRadians;
    Matrix4x4 rotation;
    rotation.m[0] = float(std::cos(a));
    rotation.m[2] = float(std::sin(a));
    rotation.m[8] = float(-std::sin(a));
    rotation.m[10] = float(std::cos(a));
    concatenate(rotation);
}

void Matrix4x4::transformPoint(float& x, float& y, float& z) const
{
    // The inputs are copied because x, y and z are also the outputs. The fourth row is not used,
    // so there is no perspective divide.
    const double px = x;
    const double py = y;
    const double pz = z;
    x = float(m[0] * px + m[1] * py + m[2] * pz + m[3]);
    y = float(m[4] * px + m[5] * py + m[6] * pz + m[7]);
    z = float(m[8] * px + m[9] * py + m[10] * pz + m[11]);
}

bool Matrix4x4::invert()
{
    // Gauss-Jordan elimination with partial pivoting.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[r * 4 + c];
            // The right half starts as the identity and receives the same row steps as the left,
            // so it ends up as the inverse.
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) {
                pivot = r;
            }
        }
        // No usable pivot means the matrix is singular. m has not been written yet, so it is
        // unchanged when false is returned.
        if (std::fabs(a[pivot][col]) < 1e-12) {
            return false;
        }
        for (int c = 0; c < 8; ++c) {
            const double t = a[col][c];
            a[col][c] = a[pivot][c];
            a[pivot][c] = t;
        }
        const double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) {
            a[col][c] *= inv;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col) {
                continue;
            }
            // The factor is saved first, as the loop clears a[r][col] on its way.
            const double f = a[r][col];
            for (int c = 0; c < 8; ++c) {
                a[r][c] -= f * a[col][c];
            }
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r * 4 + c] = float(a[r][c + 4]);
        }
    }
    return true;
}

}  // namespace swfcore
