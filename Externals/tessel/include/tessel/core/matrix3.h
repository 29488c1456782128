#pragma once

#include "tessel/core/vector3d.h"

namespace tessel::core {

// A 3x3 basis, column-major like matrix4: row r, column c is M[3c + r].
class matrix3 {
public:
    // The identity.
    constexpr matrix3() : M{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

    // The index must be 0 to 8.
    constexpr f32& operator[](u32 index) { return M[index]; }
    constexpr const f32& operator[](u32 index) const { return M[index]; }

    constexpr bool operator==(const matrix3& other) const = default;

    // The column index must be 0 to 2.
    constexpr matrix3& setColumn(u32 column, const vector3df& v)
    {
        M[3 * column] = v.X;
        M[3 * column + 1] = v.Y;
        M[3 * column + 2] = v.Z;
        return *this;
    }
    constexpr vector3df getColumn(u32 column) const
    {
        return vector3df(M[3 * column], M[3 * column + 1], M[3 * column + 2]);
    }

    constexpr void transformVect(vector3df& out, const vector3df& in) const
    {
        out.X = in.X * M[0] + in.Y * M[3] + in.Z * M[6];
        out.Y = in.X * M[1] + in.Y * M[4] + in.Z * M[7];
        out.Z = in.X * M[2] + in.Y * M[5] + in.Z * M[8];
    }
    constexpr void transformVect(vector3df& vect) const
    {
        const vector3df in(vect);
        transformVect(vect, in);
    }

    constexpr matrix3 getTransposed() const
    {
        matrix3 result;
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 3; ++r)
                result.M[3 * c + r] = M[3 * r + c];
        }
        return result;
    }

    // False with out untouched when |det| <= 1e-8 or the determinant is not a
    // number.
    bool getInverse(matrix3& out) const;
    // Replaces the matrix only on success.
    bool makeInverse();

    f32 M[9];
};

}  // namespace tessel::core
