/*
 * Checks the arithmetic, layout and comparison rules of the 3D vector, with a few checks on its
 * integer and four-component relatives. Two kinds of equality are used on purpose: the vector's
 * own operator where values matter, and a byte comparison where two ways of computing must round
 * alike. Rotations are compared with a tolerance, because a cosine of 90 degrees need not come out
 * as exactly zero.
 */
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "tessel/core/vector3d.h"
#include "tessel/core/vector4d.h"

namespace tessel::core {
namespace {

// Stricter than operator==: it tells -0 from +0. It relies on the vector having no padding bytes,
// which the 12-byte size assertion guarantees.
bool bitIdentical(const vector3df& a, const vector3df& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

TEST(Vector3d, LayoutIsThreePackedComponents)
{
    static_assert(sizeof(vector3df) == 12);
    static_assert(sizeof(vector3di) == 12);
    static_assert(sizeof(vector4df) == 16);
    const vector3df v;
    EXPECT_EQ(v, vector3df(0, 0, 0));
    vector3df c(1, 2, 3);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[2], 3.0f);
    c.setX(4).setY(5).setZ(6);
    EXPECT_EQ(c, vector3df(4, 5, 6));
}

TEST(Vector3d, Normalize)
{
    struct Case {
        vector3df in, expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 3, 4}, {0, 0.6f, 0.8f}},
        {{-2, 0, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        vector3df v = c.in;
        EXPECT_EQ(v.normalize(), c.expected);
    }
    // The squared length, about 1e-60, is below the f32 range and can become zero, so a plain
    // inverse root would be infinite. The test asks for a finite result, not for unit length.
    vector3df tiny(1e-30f, 0, 0);
    EXPECT_TRUE(std::isfinite(tiny.normalize().X));
}

TEST(Vector3d, DivisionMultipliesByTheReciprocal)
{
    EXPECT_EQ(vector3df(1, 2, 3) / 4.0f, vector3df(0.25f, 0.5f, 0.75f));
    // The reciprocal is rounded to f32 before it multiplies.
    const f32 r = 1.0f / 3.0f;
    EXPECT_EQ((vector3df(3, 6, 9) / 3.0f), vector3df(3 * r, 6 * r, 9 * r));
    // Integers divide directly and truncate toward zero, so -9 / 2 is -4; an integer reciprocal of
    // 2 would be 0.
    EXPECT_EQ(vector3di(7, 8, -9) / 2, vector3di(3, 4, -4));
}

TEST(Vector3d, OutOfPlaceMatchesInPlaceBitForBit)
{
    // Most of these values have no exact f32 form, so a different order of rounding would show in
    // the last bits.
    const vector3df a(0.1f, -7.3f, 1e7f);
    const vector3df b(3.3f, 0.7f, -2.5f);
    vector3df sum = a;
    sum += b;
    vector3df diff = a;
    diff -= b;
    vector3df prod = a;
    prod *= 0.3f;
    vector3df quot = a;
    quot /= 0.3f;
    vector3df comp = a;
    comp *= b;
    EXPECT_TRUE(bitIdentical(a + b, sum));
    EXPECT_TRUE(bitIdentical(a - b, diff));
    EXPECT_TRUE(bitIdentical(a * 0.3f, prod));
    EXPECT_TRUE(bitIdentical(a / 0.3f, quot));
    EXPECT_TRUE(bitIdentical(a * b, comp));
}

TEST(Vector3d, ProductsLengthsAndDistances)
{
    EXPECT_EQ(vector3df(1, 0, 0).crossProduct(vector3df(0, 1, 0)), vector3df(0, 0, 1));
    EXPECT_EQ(vector3df(0, 1, 0).crossProduct(vector3df(1, 0, 0)), vector3df(0, 0, -1));
    vector3df out;
    vector3df(0, 1, 0).crossProduct(out, vector3df(0, 0, 1));
    EXPECT_EQ(out, vector3df(1, 0, 0));
    EXPECT_EQ(vector3df(1, 2, 3).dotProduct(vector3df(4, -5, 6)), 12.0f);
    EXPECT_EQ(vector3df(0, 3, 4).getLengthSQ(), 25.0f);
    EXPECT_EQ(vector3df(0, 3, 4).getLength(), 5.0f);
    EXPECT_EQ(vector3df(1, 1, 1).getDistanceFrom(vector3df(1, 4, 5)), 5.0f);
    EXPECT_EQ(vector3df(1, 1, 1).getDistanceFromSQ(vector3df(1, 4, 5)), 25.0f);
}

TEST(Vector3d, EqualityIsExactAndNaNIsNeverEqual)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    EXPECT_NE(vector3df(nan, 0, 0), vector3df(nan, 0, 0));
    // Even a difference as small as the library's own rounding tolerance makes vectors unequal;
    // equals() is the call that takes a tolerance.
    EXPECT_NE(vector3df(1, 0, 0), vector3df(1.0f + ROUNDING_ERROR_f32, 0, 0));
    EXPECT_EQ(vector3df(-0.0f, 0, 0), vector3df(0.0f, 0, 0));
    EXPECT_TRUE(vector3df(1, 2, 3).equals(vector3df(1.0005f, 2, 3), 0.001f));
    EXPECT_FALSE(vector3df(1, 2, 3).equals(vector3df(1.002f, 2, 3), 0.001f));
}

TEST(Vector3d, RotationsAboutACentre)
{
    vector3df v(2, 5, 0);
    // Relative to the centre the point is (1, 5, 0); the quarter turn gives (0, 5, 1), and adding
    // the centre back gives (1, 5, 1).
    v.rotateXZBy(90, vector3df(1, 0, 0));
    EXPECT_TRUE(v.equals(vector3df(1, 5, 1), 1e-6f)) << v.X << " " << v.Y << " " << v.Z;
    vector3df w(1, 0, 7);
    w.rotateXYBy(90);
    EXPECT_TRUE(w.equals(vector3df(0, 1, 7), 1e-6f));
    vector3df u(3, 0, 1);
    u.rotateYZBy(90);
    EXPECT_TRUE(u.equals(vector3df(3, -1, 0), 1e-6f));
}

TEST(Vector3d, InterpolationWeightsThisVector)
{
    const vector3df a(10, 0, 0);
    const vector3df b(0, 10, 0);
    EXPECT_EQ(a.getInterpolated(b, 1.0), a);
    EXPECT_EQ(a.getInterpolated(b, 0.0), b);
    // The factor weights the vector called on: 0.25 * 10 = 2.5 from a and 0.75 * 10 = 7.5 from b.
    EXPECT_EQ(a.getInterpolated(b, 0.25), vector3df(2.5f, 7.5f, 0));
    vector3df c;
    EXPECT_EQ(c.interpolate(a, b, 0.25), vector3df(2.5f, 7.5f, 0));
    EXPECT_TRUE(vector3df(0, 5, 0).isBetweenPoints(a * 0.0f, b));
    EXPECT_FALSE(vector3df(0, 11, 0).isBetweenPoints(a * 0.0f, b));
}

TEST(Vector3d, IntegerInstanceCopiesComponentwise)
{
    vector3di a(1, -2, 3);
    vector3di b;
    b = a;
    EXPECT_EQ(b, a);
    EXPECT_EQ(a + b, vector3di(2, -4, 6));
    EXPECT_EQ(a.crossProduct(vector3di(0, 0, 1)), vector3di(-2, -1, 0));
    vector4df v4(1, 2, 3, 4);
    EXPECT_EQ(v4[3], 4.0f);
    EXPECT_EQ(v4, vector4df(1, 2, 3, 4));
}

}  // namespace
}  // namespace tessel::core
