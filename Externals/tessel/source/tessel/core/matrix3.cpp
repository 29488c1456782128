/*
 * Inverts a 3x3 matrix as its adjugate over the determinant, worked in f64 and rounded to f32 on
 * storing.
 */
#include "tessel/core/matrix3.h"

#include <cmath>

namespace tessel::core {

bool matrix3::getInverse(matrix3& out) const
{
    // Every element is read before any is written, so out may be this matrix.
    const f64 m0 = M[0], m1 = M[1], m2 = M[2], m3 = M[3], m4 = M[4], m5 = M[5], m6 = M[6], m7 = M[7], m8 = M[8];
    const f64 det = m0 * (m4 * m8 - m7 * m5) + m3 * (m7 * m2 - m1 * m8) + m6 * (m1 * m5 - m4 * m2);
    // The negated test also rejects a NaN determinant; out is then left untouched.
    if (!(std::fabs(det) > 1e-8))
        return false;

    const f64 invDet = 1.0 / det;
    const f64 cofactors[9] = {
        m4 * m8 - m7 * m5, m7 * m2 - m1 * m8, m1 * m5 - m4 * m2, m6 * m5 - m3 * m8, m0 * m8 - m6 * m2,
        m3 * m2 - m0 * m5, m3 * m7 - m6 * m4, m6 * m1 - m0 * m7, m0 * m4 - m3 * m1,
    };
    for (int i = 0; i < 9; ++i)
        out.M[i] = static_cast<f32>(cofactors[i] * invDet);
    return true;
}

bool matrix3::makeInverse()
{
    matrix3 inverse;
    if (!getInverse(inverse))
        return false;
    *this = inverse;
    return true;
}

}  // namespace tessel::core
