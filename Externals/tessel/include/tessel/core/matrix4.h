#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tessel/core/vector3d.h"
#include "tessel/core/vector4d.h"

namespace tessel::core {

template <class T>
class aabbox3d;
using aabbox3df = aabbox3d<f32>;

// How a constructor fills a new matrix; see the two constructors below.
enum E_MATRIX4_CONSTRUCTOR : s32 {
    EMC_NOTHING = 0,
    EMC_COPY = 1,
    EMC_IDENTITY = 2,
    EMC_TRANSPOSED = 3,
    EMC_INVERSE = 4,
    EMC_INVERSE_TRANSPOSED = 5,
    EMC_ZERO = 6
};

// A 4x4 transform for column vectors, stored column-major: row r, column c is
// M[4c + r], so the translation sits in M[12..14] and M[3], M[7], M[11], M[15]
// form the bottom row. A product a * b applied to a vector applies b first.
// The matrix is just its 16 floats: no cached flags.
class matrix4 {
public:
    // The identity.
    constexpr matrix4() : M{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

    // EMC_NOTHING and EMC_COPY leave the elements uninitialised (there is
    // nothing to copy), EMC_ZERO clears them, anything else gives the identity.
    explicit matrix4(E_MATRIX4_CONSTRUCTOR mode)
    {
        if (mode == EMC_NOTHING || mode == EMC_COPY)
            return;
        if (mode == EMC_ZERO)
            makeZero();
        else
            makeIdentity();
    }

    // EMC_NOTHING and values above 6 leave the elements uninitialised; a
    // singular matrix inverts to all zeros. Values below 0 give the identity.
    matrix4(const matrix4& other, E_MATRIX4_CONSTRUCTOR mode);

    matrix4(const matrix4&) = default;
    matrix4& operator=(const matrix4&) = default;

    // First index selects the column, second the row: M[4i + j].
    f32& operator()(s32 i, s32 j) { return M[4 * i + j]; }
    const f32& operator()(s32 i, s32 j) const { return M[4 * i + j]; }
    // The index must be 0 to 15.
    f32& operator[](u32 index) { return M[index]; }
    const f32& operator[](u32 index) const { return M[index]; }

    const f32* pointer() const { return M; }
    f32* pointer() { return M; }
    matrix4& setM(const f32* data);

    bool operator==(const matrix4& other) const;
    bool operator!=(const matrix4& other) const { return !(*this == other); }
    // Whether the diagonal lies within 0.000001 of 1 and every other element
    // within 0.000001 of 0, both inclusive: the test for values that went
    // through arithmetic (material parameters). isIdentity stays exact, as
    // the inverse's shortcut needs.
    bool isNearIdentity() const;

    matrix4& makeIdentity()
    {
        makeZero();
        M[0] = M[5] = M[10] = M[15] = 1.0f;
        return *this;
    }
    matrix4& makeZero()
    {
        for (f32& element : M)
            element = 0.0f;
        return *this;
    }
    bool isIdentity() const;

    // Product this * other; each element is summed in f64 and rounded once.
    matrix4 operator*(const matrix4& other) const
    {
        matrix4 result(EMC_NOTHING);
        result.multiplyInto(*this, other);
        return result;
    }
    matrix4& operator*=(const matrix4& other) { return multiply(matrix4(*this), other); }
    // Sets this matrix to a * b; either may be this matrix.
    matrix4& multiply(const matrix4& a, const matrix4& b)
    {
        matrix4 result(EMC_NOTHING);
        result.multiplyInto(a, b);
        return *this = result;
    }

    void getTransposed(matrix4& out) const;
    matrix4 getTransposed() const;

    // False (out untouched) when |det| <= 1e-8 or the determinant is not a
    // number; an identity is copied as it is.
    bool getInverse(matrix4& out) const;
    // In place, with the same results; a failure leaves the matrix unchanged.
    bool makeInverse();

    matrix4& setTranslation(const vector3df& translation)
    {
        M[12] = translation.X;
        M[13] = translation.Y;
        M[14] = translation.Z;
        return *this;
    }
    vector3df getTranslation() const { return vector3df(M[12], M[13], M[14]); }

    // Writes the diagonal only.
    matrix4& setScale(const vector3df& scale)
    {
        M[0] = scale.X;
        M[5] = scale.Y;
        M[10] = scale.Z;
        return *this;
    }
    // Lengths of the three basis columns.
    vector3df getScale() const;
    // Scales the first three columns by s.X, s.Y, s.Z; on an identity this puts
    // the scale on the diagonal.
    matrix4& scaleRows(const vector3df& s);

    // Rotation about X, then Y, then Z (Rz * Ry * Rx); writes the 3x3 part only.
    matrix4& setRotationRadians(const vector3df& rotation);
    matrix4& setRotationDegrees(const vector3df& rotation);
    // Angles in degrees in [0, 360) that setRotationDegrees turns back into
    // this rotation; scale is not removed.
    vector3df getRotationDegrees() const;

    // Point transform: the bottom row is ignored and nothing is divided by w.
    void transformVect(vector3df& vect) const
    {
        const vector3df in(vect);
        transformVect(vect, in);
    }
    void transformVect(vector3df& out, const vector3df& in) const
    {
        out.X = in.X * M[0] + in.Y * M[4] + in.Z * M[8] + M[12];
        out.Y = in.X * M[1] + in.Y * M[5] + in.Z * M[9] + M[13];
        out.Z = in.X * M[2] + in.Y * M[6] + in.Z * M[10] + M[14];
    }
    // The full 4x4 product with a homogeneous vector.
    void transformVect(vector4df& out, const vector4df& in) const
    {
        out.X = in.X * M[0] + in.Y * M[4] + in.Z * M[8] + in.W * M[12];
        out.Y = in.X * M[1] + in.Y * M[5] + in.Z * M[9] + in.W * M[13];
        out.Z = in.X * M[2] + in.Y * M[6] + in.Z * M[10] + in.W * M[14];
        out.W = in.X * M[3] + in.Y * M[7] + in.Z * M[11] + in.W * M[15];
    }

    // Direction transform by the 3x3 part (rotation and scale, no translation).
    void rotateVect(vector3df& out, const vector3df& in) const
    {
        out.X = in.X * M[0] + in.Y * M[4] + in.Z * M[8];
        out.Y = in.X * M[1] + in.Y * M[5] + in.Z * M[9];
        out.Z = in.X * M[2] + in.Y * M[6] + in.Z * M[10];
    }
    void rotateVectInPlace(vector3df& vect) const
    {
        const vector3df in(vect);
        rotateVect(vect, in);
    }
    // By the transpose of the 3x3 part: the inverse of a pure rotation.
    void inverseRotateVect(vector3df& vect) const
    {
        const vector3df in(vect);
        vect.X = in.X * M[0] + in.Y * M[1] + in.Z * M[2];
        vect.Y = in.X * M[4] + in.Y * M[5] + in.Z * M[6];
        vect.Z = in.X * M[8] + in.Y * M[9] + in.Z * M[10];
    }

    // Transforms both edges and repairs the box: exact for translations and
    // scales, too small under rotation.
    void transformBox(aabbox3df& box) const;
    // The tight axis-aligned box around the transformed box.
    void transformBoxEx(aabbox3df& box) const;

    // Projections with OpenGL's clip depth: near maps to -1, far to +1.
    // RH looks down -Z, LH down +Z.
    matrix4& buildProjectionMatrixPerspectiveFovRH(f32 fieldOfViewRadians, f32 aspectRatio, f32 zNear, f32 zFar);
    matrix4& buildProjectionMatrixPerspectiveFovLH(f32 fieldOfViewRadians, f32 aspectRatio, f32 zNear, f32 zFar);
    matrix4& buildProjectionMatrixOrthoRH(f32 width, f32 height, f32 zNear, f32 zFar);
    matrix4& buildProjectionMatrixOrthoLH(f32 width, f32 height, f32 zNear, f32 zFar);
    // The right-handed perspective with vertical field of view in radians.
    static void setPerspective(matrix4& out, f32 fieldOfViewRadians, f32 aspectRatio, f32 zNear, f32 zFar);

    matrix4& buildCameraLookAtMatrixRH(const vector3df& position, const vector3df& target, const vector3df& upVector);
    matrix4& buildCameraLookAtMatrixLH(const vector3df& position, const vector3df& target, const vector3df& upVector);

    f32 M[16];

private:
    // Writes a * b into this matrix, which must be neither operand.
    void multiplyInto(const matrix4& a, const matrix4& b)
    {
        // Summed in f64, where the float products are exact; each element is
        // rounded to f32 once. The sums run in the same order on both paths,
        // so both give the same bits.
#if defined(__SSE2__)
        // Two rows per register: each column of a as two f64 pairs.
        __m128d aLow[4];
        __m128d aHigh[4];
        for (int k = 0; k < 4; ++k) {
            const __m128 column = _mm_loadu_ps(a.M + 4 * k);
            aLow[k] = _mm_cvtps_pd(column);
            aHigh[k] = _mm_cvtps_pd(_mm_movehl_ps(column, column));
        }
        for (int c = 0; c < 4; ++c) {
            const __m128 column = _mm_loadu_ps(b.M + 4 * c);
            const __m128d b01 = _mm_cvtps_pd(column);
            const __m128d b23 = _mm_cvtps_pd(_mm_movehl_ps(column, column));
            const __m128d b0 = _mm_unpacklo_pd(b01, b01);
            const __m128d b1 = _mm_unpackhi_pd(b01, b01);
            const __m128d b2 = _mm_unpacklo_pd(b23, b23);
            const __m128d b3 = _mm_unpackhi_pd(b23, b23);
            __m128d low = _mm_add_pd(_mm_mul_pd(aLow[0], b0), _mm_mul_pd(aLow[1], b1));
            __m128d high = _mm_add_pd(_mm_mul_pd(aHigh[0], b0), _mm_mul_pd(aHigh[1], b1));
            low = _mm_add_pd(_mm_add_pd(low, _mm_mul_pd(aLow[2], b2)), _mm_mul_pd(aLow[3], b3));
            high = _mm_add_pd(_mm_add_pd(high, _mm_mul_pd(aHigh[2], b2)), _mm_mul_pd(aHigh[3], b3));
            _mm_storeu_ps(M + 4 * c, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
        }
#else
        f64 wideA[16];
        for (int i = 0; i < 16; ++i)
            wideA[i] = a.M[i];
        for (int c = 0; c < 4; ++c) {
            const f64 b0 = b.M[4 * c];
            const f64 b1 = b.M[4 * c + 1];
            const f64 b2 = b.M[4 * c + 2];
            const f64 b3 = b.M[4 * c + 3];
            for (int r = 0; r < 4; ++r)
                M[4 * c + r] =
                    static_cast<f32>(wideA[r] * b0 + wideA[4 + r] * b1 + wideA[8 + r] * b2 + wideA[12 + r] * b3);
        }
#endif
    }
};

// An identity for callers that need a reference to one.
inline constexpr matrix4 IdentityMatrix;

}  // namespace tessel::core
