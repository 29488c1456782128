/*
 * Checks 3x3 matrices stored column after column: element access, vector transforms, transposition
 * and inversion. Inversion is judged by sending vectors through a matrix and back, and by
 * comparing the in-place form with the one that writes to an output. Matrices that cannot be
 * inverted must be refused, with the output left as it was.
 */
#include <limits>

#include <gtest/gtest.h>

#include "tessel/core/matrix3.h"

namespace tessel::core {
namespace {

TEST(Matrix3, IdentityColumnsAndTransform)
{
    const matrix3 identity;
    const f32 expected[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(identity[i], expected[i]);

    matrix3 m;
    m.setColumn(0, vector3df(1, 2, 3)).setColumn(1, vector3df(4, 5, 6)).setColumn(2, vector3df(7, 8, 10));
    // An element's index is 3 * column + row, so 3 is the top of column 1 and 8 the bottom of
    // column 2.
    EXPECT_EQ(m[3], 4.0f);
    EXPECT_EQ(m[8], 10.0f);
    EXPECT_EQ(m.getColumn(1), vector3df(4, 5, 6));

    vector3df out;
    m.transformVect(out, vector3df(1, 0, 0));
    EXPECT_EQ(out, vector3df(1, 2, 3));
    vector3df v(1, 1, 1);
    m.transformVect(v);
    // Each component sums one row: 1 + 4 + 7, 2 + 5 + 8 and 3 + 6 + 10.
    EXPECT_EQ(v, vector3df(12, 15, 19));
    EXPECT_EQ(m.getTransposed()[1], 4.0f);
}

TEST(Matrix3, Inverse)
{
    matrix3 m;
    // The matrix is triangular, so its determinant is 2 * 1 * 4 = 8, far from singular.
    m.setColumn(0, vector3df(2, 0, 0)).setColumn(1, vector3df(1, 1, 0)).setColumn(2, vector3df(0, 3, 4));
    matrix3 inverse;
    ASSERT_TRUE(m.getInverse(inverse));
    for (const vector3df& v : {vector3df(1, 2, 3), vector3df(-4, 0.5f, 9)}) {
        vector3df there;
        m.transformVect(there, v);
        inverse.transformVect(there);
        EXPECT_NEAR(there.X, v.X, 1e-5f);
        EXPECT_NEAR(there.Y, v.Y, 1e-5f);
        EXPECT_NEAR(there.Z, v.Z, 1e-5f);
    }
    matrix3 inPlace = m;
    ASSERT_TRUE(inPlace.makeInverse());
    EXPECT_EQ(inPlace, inverse);

    struct Case {
        const char* name;
        vector3df c0, c1, c2;
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const Case singular[] = {
        {"dependent columns", {1, 2, 3}, {2, 4, 6}, {0, 0, 1}},
        {"determinant 1e-9", {1e-3f, 0, 0}, {0, 1e-3f, 0}, {0, 0, 1e-3f}},
        {"NaN element", {nan, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : singular) {
        matrix3 s;
        s.setColumn(0, c.c0).setColumn(1, c.c1).setColumn(2, c.c2);
        matrix3 out;
        // Marks the output, so that a refused inversion that wrote to it would show.
        out[4] = 42.0f;
        const matrix3 before = out;
        EXPECT_FALSE(s.getInverse(out)) << c.name;
        EXPECT_EQ(out, before) << c.name;
        matrix3 keep = s;
        EXPECT_FALSE(keep.makeInverse()) << c.name;
    }
}

}  // namespace
}  // namespace tessel::core
