/*
 * Builds, compares, inverts and applies 4x4 matrices stored column by column: row r, column c is
 * M[4 * c + r], and the translation sits in M[12] to M[14]. Angles, determinants and projection
 * terms are worked in f64 and rounded to f32 when stored. The projection and look-at builders
 * overwrite all sixteen elements, while the rotation and scale setters touch only the upper 3x3
 * part and keep the rest. Inversion reports a singular matrix by returning false, which the
 * constructor turns into a zero matrix.
 */
#include "tessel/core/matrix4.h"

#include <cmath>
#include <cstring>

#include "tessel/core/aabbox3d.h"

namespace tessel::core {

matrix4::matrix4(const matrix4& other, E_MATRIX4_CONSTRUCTOR mode)
{
    switch (mode) {
    case EMC_NOTHING:
        break;
    case EMC_COPY:
        *this = other;
        break;
    case EMC_IDENTITY:
        makeIdentity();
        break;
    case EMC_TRANSPOSED:
        other.getTransposed(*this);
        break;
    case EMC_INVERSE:
        // A constructor has no result to report failure with, so a singular source gives the zero
        // matrix.
        if (!other.getInverse(*this))
            makeZero();
        break;
    case EMC_INVERSE_TRANSPOSED:
        if (other.getInverse(*this))
            *this = getTransposed();
        else
            makeZero();
        break;
    case EMC_ZERO:
        makeZero();
        break;
    default:
        if (mode < 0)
            makeIdentity();
        break;
    }
}

matrix4& matrix4::setM(const f32* data)
{
    // The sixteen values must be in the same column order as M and must not overlap it, as memcpy
    // requires.
    std::memcpy(M, data, sizeof(M));
    return *this;
}

bool matrix4::operator==(const matrix4& other) const
{
    // The comparison is exact: 0 equals -0, and a matrix holding a NaN does not even equal itself.
    for (int i = 0; i < 16; ++i) {
        if (M[i] != other.M[i])
            return false;
    }
    return true;
}

bool matrix4::isIdentity() const
{
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (M[4 * c + r] != (c == r ? 1.0f : 0.0f))
                return false;
        }
    }
    return true;
}

bool matrix4::isNearIdentity() const
{
    constexpr f32 tolerance = 0.000001f;
    for (int i = 0; i < 16; ++i) {
        // The diagonal elements are 0, 5, 10 and 15, the multiples of 5.
        const f32 expected = i % 5 == 0 ? 1.0f : 0.0f;
        // Written so that NaN fails too.
        if (!(std::fabs(M[i] - expected) <= tolerance))
            return false;
    }
    return true;
}

void matrix4::getTransposed(matrix4& out) const
{
    // In place, the loop below would overwrite elements it has yet to read. The other overload
    // fills a separate local matrix through this method, so the recursion ends after one step.
    if (&out == this) {
        out = getTransposed();
        return;
    }
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r)
            out.M[4 * c + r] = M[4 * r + c];
    }
}

matrix4 matrix4::getTransposed() const
{
    matrix4 result(EMC_NOTHING);
    getTransposed(result);
    return result;
}

// Expands the determinant over products of 2x2 minors, which the cofactors then reuse. For the
// diagonal 2, 4, 5, 1, a0 is 8 and b5 is 5, so det is 40; the first cofactor is 4 * 5 = 20, and 20
// / 40 gives 0.5. On failure out is not written.
bool matrix4::getInverse(matrix4& out) const
{
    if (isIdentity()) {
        out = *this;
        return true;
    }

    // m(r, c): row r, column c, widened once.
    auto m = [this](int r, int c) { return static_cast<f64>(M[4 * c + r]); };

    // 2x2 minors of rows 0-1 and of rows 2-3 over the column pairs
    // (0,1) (0,2) (0,3) (1,2) (1,3) (2,3).
    const f64 a0 = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    const f64 a1 = m(0, 0) * m(1, 2) - m(0, 2) * m(1, 0);
    const f64 a2 = m(0, 0) * m(1, 3) - m(0, 3) * m(1, 0);
    const f64 a3 = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
    const f64 a4 = m(0, 1) * m(1, 3) - m(0, 3) * m(1, 1);
    const f64 a5 = m(0, 2) * m(1, 3) - m(0, 3) * m(1, 2);
    const f64 b0 = m(2, 0) * m(3, 1) - m(2, 1) * m(3, 0);
    const f64 b1 = m(2, 0) * m(3, 2) - m(2, 2) * m(3, 0);
    const f64 b2 = m(2, 0) * m(3, 3) - m(2, 3) * m(3, 0);
    const f64 b3 = m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1);
    const f64 b4 = m(2, 1) * m(3, 3) - m(2, 3) * m(3, 1);
    const f64 b5 = m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2);

    // The limit below is absolute, so small scales count as singular too: a uniform scale of 0.002
    // has a determinant of 8e-9 and is refused, while 0.003 gives 2.7e-8 and passes.
    const f64 det = a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
    // Written so that a NaN determinant fails too.
    if (!(std::fabs(det) > 1e-8))
        return false;

    // Adjugate: inverse row r, column c is the cofactor of row c, column r.
    f32 adj[16];
    auto set = [&adj](int r, int c, f64 value) { adj[4 * c + r] = static_cast<f32>(value); };
    set(0, 0, m(1, 1) * b5 - m(1, 2) * b4 + m(1, 3) * b3);
    set(1, 0, -m(1, 0) * b5 + m(1, 2) * b2 - m(1, 3) * b1);
    set(2, 0, m(1, 0) * b4 - m(1, 1) * b2 + m(1, 3) * b0);
    set(3, 0, -m(1, 0) * b3 + m(1, 1) * b1 - m(1, 2) * b0);
    set(0, 1, -m(0, 1) * b5 + m(0, 2) * b4 - m(0, 3) * b3);
    set(1, 1, m(0, 0) * b5 - m(0, 2) * b2 + m(0, 3) * b1);
    set(2, 1, -m(0, 0) * b4 + m(0, 1) * b2 - m(0, 3) * b0);
    set(3, 1, m(0, 0) * b3 - m(0, 1) * b1 + m(0, 2) * b0);
    set(0, 2, m(3, 1) * a5 - m(3, 2) * a4 + m(3, 3) * a3);
    set(1, 2, -m(3, 0) * a5 + m(3, 2) * a2 - m(3, 3) * a1);
    set(2, 2, m(3, 0) * a4 - m(3, 1) * a2 + m(3, 3) * a0);
    set(3, 2, -m(3, 0) * a3 + m(3, 1) * a1 - m(3, 2) * a0);
    set(0, 3, -m(2, 1) * a5 + m(2, 2) * a4 - m(2, 3) * a3);
    set(1, 3, m(2, 0) * a5 - m(2, 2) * a2 + m(2, 3) * a1);
    set(2, 3, -m(2, 0) * a4 + m(2, 1) * a2 - m(2, 3) * a0);
    set(3, 3, m(2, 0) * a3 - m(2, 1) * a1 + m(2, 2) * a0);

    const f64 invDet = 1.0 / det;
    // Written only now, from adj, so out may be this matrix.
    for (int i = 0; i < 16; ++i)
        out.M[i] = static_cast<f32>(adj[i] * invDet);
    return true;
}

bool matrix4::makeInverse()
{
    matrix4 inverse(EMC_NOTHING);
    if (!getInverse(inverse))
        return false;
    *this = inverse;
    return true;
}

vector3df matrix4::getScale() const
{
    // Lengths of the three axis columns, so a mirrored axis loses its sign: a scale of -2 reads
    // back as 2.
    return vector3df(vector3df(M[0], M[1], M[2]).getLength(), vector3df(M[4], M[5], M[6]).getLength(),
                     vector3df(M[8], M[9], M[10]).getLength());
}

matrix4& matrix4::scaleRows(const vector3df& s)
{
    // Each factor scales one whole axis column, so a point is scaled before the matrix's own
    // rotation, and the translation stays as it was.
    for (int i = 0; i < 3; ++i) {
        M[i] *= s.X;
        M[4 + i] *= s.Y;
        M[8 + i] *= s.Z;
    }
    return *this;
}

// Turns about X first, then Y, then Z. Only the upper 3x3 part is written, so the matrix must
// already hold the identity's other elements if a pure rotation is wanted. A turn of 90 degrees
// about Z gives M[1] = 1, taking the X axis to Y.
matrix4& matrix4::setRotationRadians(const vector3df& rotation)
{
    const f64 cr = std::cos(static_cast<f64>(rotation.X));
    const f64 sr = std::sin(static_cast<f64>(rotation.X));
    const f64 cp = std::cos(static_cast<f64>(rotation.Y));
    const f64 sp = std::sin(static_cast<f64>(rotation.Y));
    const f64 cy = std::cos(static_cast<f64>(rotation.Z));
    const f64 sy = std::sin(static_cast<f64>(rotation.Z));

    M[0] = static_cast<f32>(cp * cy);
    M[1] = static_cast<f32>(cp * sy);
    M[2] = static_cast<f32>(-sp);

    const f64 srsp = sr * sp;
    const f64 crsp = cr * sp;
    M[4] = static_cast<f32>(srsp * cy - cr * sy);
    M[5] = static_cast<f32>(srsp * sy + cr * cy);
    M[6] = static_cast<f32>(sr * cp);

    M[8] = static_cast<f32>(crsp * cy + sr * sy);
    M[9] = static_cast<f32>(crsp * sy - sr * cy);
    M[10] = static_cast<f32>(cr * cp);
    return *this;
}

matrix4& matrix4::setRotationDegrees(const vector3df& rotation)
{
    return setRotationRadians(rotation * DEGREES_TO_RADIANS);
}

// Undoes setRotationRadians for a matrix without scale. Y comes from an arcsine and so lies within
// 90 degrees of zero before wrapping; a larger turn returns as an equal rotation with other
// angles, for example (0, 120, 0) as (180, 60, 180).
vector3df matrix4::getRotationDegrees() const
{
    // M[2] holds -sin(Y); rounding can push it just past 1, where the arcsine would be NaN.
    const f64 y = -std::asin(static_cast<f64>(clamp(M[2], -1.0f, 1.0f)));
    const f64 c = std::cos(y);

    f64 x;
    f64 z;
    if (std::fabs(c) > 1e-8) {
        x = std::atan2(M[6] / c, M[10] / c);
        z = std::atan2(M[1] / c, M[0] / c);
    } else {
        // Y at +-90 degrees: X and Z turn about the same axis, so X takes none of it.
        x = 0.0;
        // Only the difference of the two angles can be recovered when Y is 90: X = 30 and Z = 50
        // come back as X = 0 and Z = 20.
        z = std::atan2(-static_cast<f64>(M[4]), static_cast<f64>(M[5]));
    }

    auto toDegrees = [](f64 radians) {
        f64 degrees = radians * RADIANS_TO_DEGREES_F64;
        // Brings negative angles into the range from 0 up to 360, so -30 becomes 330.
        if (degrees < 0.0)
            degrees += 360.0;
        // A tiny negative angle plus 360 can round up to 360 in f32.
        const f32 result = static_cast<f32>(degrees);
        return result >= 360.0f ? 0.0f : result;
    };
    return vector3df(toDegrees(x), toDegrees(y), toDegrees(z));
}

void matrix4::transformBox(aabbox3df& box) const
{
    // Only two of the eight corners are transformed, so a rotated box may not be enclosed: a cube
    // from -1 to 1 turned 45 degrees about Z ends with no width on one axis, where transformBoxEx
    // gives about -1.414 to 1.414. The repair is needed because a turn or a negative scale can
    // swap the smaller and larger edges.
    transformVect(box.MinEdge);
    transformVect(box.MaxEdge);
    box.repair();
}

void matrix4::transformBoxEx(aabbox3df& box) const
{
    // Each output axis takes, per input axis, the smaller and the larger of
    // the two products with the box bounds.
#if defined(__SSE2__)
    // The three output axes side by side (the fourth lane is unused). minps
    // and maxps with these operand orders pick exactly what a < b picks, NaN
    // and signed zeros included, and the sums keep their order.
    const f32 amin[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
    const f32 amax[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    __m128 bmin = _mm_loadu_ps(M + 12);
    __m128 bmax = bmin;
    for (int j = 0; j < 3; ++j) {
        const __m128 column = _mm_loadu_ps(M + 4 * j);
        const __m128 a = _mm_mul_ps(column, _mm_set1_ps(amin[j]));
        const __m128 b = _mm_mul_ps(column, _mm_set1_ps(amax[j]));
        // Both intrinsics return their second operand when the comparison fails, which matches the
        // else branch of the scalar version. Swapping operands would make the two builds differ on
        // NaN.
        bmin = _mm_add_ps(bmin, _mm_min_ps(a, b));
        bmax = _mm_add_ps(bmax, _mm_max_ps(b, a));
    }
    // _mm_store_ps needs 16-byte alignment, unlike the unaligned loads above.
    alignas(16) f32 low[4];
    alignas(16) f32 high[4];
    _mm_store_ps(low, bmin);
    _mm_store_ps(high, bmax);
    box.MinEdge.set(low[0], low[1], low[2]);
    box.MaxEdge.set(high[0], high[1], high[2]);
#else
    const f32 amin[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
    const f32 amax[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    f32 bmin[3] = {M[12], M[13], M[14]};
    f32 bmax[3] = {M[12], M[13], M[14]};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const f32 a = M[4 * j + i] * amin[j];
            const f32 b = M[4 * j + i] * amax[j];
            // With a factor of -2 and bounds 1 and 3 the products are -2 and -6, so the lower sum
            // takes -6 and the upper one -2.
            if (a < b) {
                bmin[i] += a;
                bmax[i] += b;
            } else {
                bmin[i] += b;
                bmax[i] += a;
            }
        }
    }
    box.MinEdge.set(bmin[0], bmin[1], bmin[2]);
    box.MaxEdge.set(bmax[0], bmax[1], bmax[2]);
#endif
}

// The camera looks along -Z, and M[11] makes w equal to -z. Depth after the division runs from -1
// at zNear to 1 at zFar: with planes 1 and 3, M[10] is -2 and M[14] is -3, so z = -3 gives 3 / 3 =
// 1. The planes must differ, and neither the angle nor the aspect ratio may be zero.
matrix4& matrix4::buildProjectionMatrixPerspectiveFovRH(f32 fieldOfViewRadians, f32 aspectRatio, f32 zNear, f32 zFar)
{
    const f64 e = 1.0 / std::tan(static_cast<f64>(fieldOfViewRadians) * 0.5);
    const f64 depth = static_cast<f64>(zFar) - zNear;
    makeZero();
    M[0] = static_cast<f32>(e / aspectRatio);
    M[5] = static_cast<f32>(e);
    M[10] = static_cast<f32>(-(static_cast<f64>(zFar) + zNear) / depth);
    M[11] = -1.0f;
    M[14] = static_cast<f32>(-2.0 * zFar * zNear / depth);
    return *this;
}

matrix4& matrix4::buildProjectionMatrixPerspectiveFovLH(f32 fieldOfViewRadians, f32 aspectRatio, f32 zNear, f32 zFar)
{
    const f64 e = 1.0 / std::tan(static_cast<f64>(fieldOfViewRadians) * 0.5);
    const f64 depth = static_cast<f64>(zFar) - zNear;
    makeZero();
    M[0] = static_cast<f32>(e / aspectRatio);
    M[5] = static_cast<f32>(e);
    // The sign is opposite to the RH version because w is now +z: with planes 1 and 3, z = 1 gives
    // 2 - 3 = -1 over a w of 1.
    M[10] = static_cast<f32>((static_cast<f64>(zFar) + zNear) / depth);
    M[11] = 1.0f;
    M[14] = static_cast<f32>(-2.0 * zFar * zNear / depth);
    return *this;
}

void matrix4::setPerspective(matrix4& out, f32 fieldOfViewRadians, f32 aspectRatio, f32 zNear, f32 zFar)
{
    out.buildProjectionMatrixPerspectiveFovRH(fieldOfViewRadians, aspectRatio, zNear, zFar);
}

matrix4& matrix4::buildProjectionMatrixOrthoRH(f32 width, f32 height, f32 zNear, f32 zFar)
{
    const f64 depth = static_cast<f64>(zFar) - zNear;
    makeZero();
    M[0] = static_cast<f32>(2.0 / width);
    M[5] = static_cast<f32>(2.0 / height);
    // With planes 1 and 3 this is -1 and M[14] is -2, so z = -1 maps to -1 and z = -3 to 1; w
    // stays 1, so size does not change with distance.
    M[10] = static_cast<f32>(-2.0 / depth);
    M[14] = static_cast<f32>(-(static_cast<f64>(zFar) + zNear) / depth);
    M[15] = 1.0f;
    return *this;
}

matrix4& matrix4::buildProjectionMatrixOrthoLH(f32 width, f32 height, f32 zNear, f32 zFar)
{
    const f64 depth = static_cast<f64>(zFar) - zNear;
    makeZero();
    M[0] = static_cast<f32>(2.0 / width);
    M[5] = static_cast<f32>(2.0 / height);
    M[10] = static_cast<f32>(2.0 / depth);
    M[14] = static_cast<f32>(-(static_cast<f64>(zFar) + zNear) / depth);
    M[15] = 1.0f;
    return *this;
}

namespace {

// Rows of the view matrix are the camera axes; the translation moves the eye
// to the origin.
void setLookAt(matrix4& m, const vector3df& position, vector3df zaxis, const vector3df& upVector)
{
    zaxis.normalize();
    // The up vector must not be parallel to zaxis, nor the eye equal to the target, or this
    // product is zero and gives no direction.
    vector3df xaxis = upVector.crossProduct(zaxis);
    xaxis.normalize();
    // Both factors are perpendicular unit vectors, so the result needs no normalizing.
    const vector3df yaxis = zaxis.crossProduct(xaxis);

    m.M[0] = xaxis.X;
    m.M[1] = yaxis.X;
    m.M[2] = zaxis.X;
    m.M[3] = 0.0f;
    m.M[4] = xaxis.Y;
    m.M[5] = yaxis.Y;
    m.M[6] = zaxis.Y;
    m.M[7] = 0.0f;
    m.M[8] = xaxis.Z;
    m.M[9] = yaxis.Z;
    m.M[10] = zaxis.Z;
    m.M[11] = 0.0f;
    m.M[12] = -xaxis.dotProduct(position);
    m.M[13] = -yaxis.dotProduct(position);
    m.M[14] = -zaxis.dotProduct(position);
    m.M[15] = 1.0f;
}

}  // namespace

matrix4& matrix4::buildCameraLookAtMatrixRH(const vector3df& position, const vector3df& target,
                                            const vector3df& upVector)
{
    // The Z axis points from the target back to the eye, so the target lands on negative Z: an eye
    // at (0, 0, 5) looking at the origin gives M[14] = -5.
    setLookAt(*this, position, position - target, upVector);
    return *this;
}

matrix4& matrix4::buildCameraLookAtMatrixLH(const vector3df& position, const vector3df& target,
                                            const vector3df& upVector)
{
    // Here the axis points at the target, so the same eye and target give M[14] = 5 and the target
    // lies on positive Z.
    setLookAt(*this, position, target - position, upVector);
    return *this;
}

}  // namespace tessel::core
