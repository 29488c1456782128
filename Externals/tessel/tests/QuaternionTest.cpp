/*
 * Checks quaternion arithmetic against matrix4, hand-worked values and its own identities. The
 * tests build rotations from angles, axes, vectors, matrices or raw components, apply them to
 * vectors or turn them into matrices, and compare the outcome through the two expectClose
 * overloads or with operator==. Components are given in the order X, Y, Z, W. No test leaves state
 * behind for another, so they can run in any order.
 */
#include <random>

#include <gtest/gtest.h>

#include "tessel/core/matrix4.h"
#include "tessel/core/quaternion.h"

namespace tessel::core {
namespace {

// Compares component by component, so q and -q do not match even though they describe the same
// rotation; an expected value has to carry the right sign.
void expectClose(const quaternion& a, const quaternion& b, f32 tolerance)
{
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
    EXPECT_NEAR(a.W, b.W, tolerance);
}

void expectClose(const vector3df& a, const vector3df& b, f32 tolerance)
{
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
}

TEST(Quaternion, DefaultIsTheIdentity)
{
    static_assert(sizeof(quaternion) == 16);
    const quaternion q;
    EXPECT_EQ(q, quaternion(0, 0, 0, 1));
    EXPECT_TRUE(q.getMatrix().isIdentity());
}

TEST(Quaternion, AngleAxisRotatesLikeItsMatrix)
{
    quaternion q;
    // A quarter turn about Z is (0, 0, 0.7071, 0.7071), the sine and cosine of half the angle. It
    // takes the X axis to the Y axis, which fixes the direction of the turn as well as its size.
    q.fromAngleAxis(PI / 2, vector3df(0, 0, 1));
    expectClose(q.rotateVect(vector3df(1, 0, 0)), vector3df(0, 1, 0), 1e-6f);
    vector3df v(1, 0, 0);
    q.getMatrix().transformVect(v);
    expectClose(v, vector3df(0, 1, 0), 1e-6f);

    f32 angle = 0;
    vector3df axis;
    q.toAngleAxis(angle, axis);
    EXPECT_NEAR(angle, PI / 2, 1e-6f);
    expectClose(axis, vector3df(0, 0, 1), 1e-6f);

    // All 16 elements are written, translation included.
    matrix4 m;
    m.setTranslation(vector3df(1, 2, 3));
    // Element 3 lies outside both the 3x3 rotation part and the translation, so only a full
    // overwrite turns the 9 back into 0.
    m[3] = 9.0f;
    q.getMatrix(m);
    EXPECT_EQ(m.getTranslation(), vector3df(0, 0, 0));
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(q.getMatrix_transposed(), q.getMatrix().getTransposed());
}

TEST(Quaternion, MatrixConversionBranches)
{
    struct Case {
        const char* name;
        quaternion fromMatrix;  // the quaternion the matrix is built from
        quaternion expected;    // branches 2 to 4 give the negated quaternion
    };
    const f32 h = 0.70710678f;
    // For a unit quaternion the three rotation diagonals add up to 4*W*W - 1. The first row has
    // W*W = 0.5 and a sum of 1. The rows with W = 0 give -1, and (0.9, 0.3, 0.1, 0.3) gives 4*0.09
    // - 1 = -0.64, so there the largest of X, Y and Z picks the branch.
    const Case cases[] = {
        {"trace > 0", quaternion(0, 0, h, h), quaternion(0, 0, h, h)},
        {"X largest", quaternion(1, 0, 0, 0), quaternion(-1, 0, 0, 0)},
        {"Y largest", quaternion(0, 1, 0, 0), quaternion(0, -1, 0, 0)},
        {"Z largest", quaternion(0, 0, 1, 0), quaternion(0, 0, -1, 0)},
        {"X largest, off axis", quaternion(0.9f, 0.3f, 0.1f, 0.3f).normalize(),
         -quaternion(0.9f, 0.3f, 0.1f, 0.3f).normalize()},
        {"Y largest, off axis", quaternion(0.2f, 0.9f, 0.1f, 0.3f).normalize(),
         -quaternion(0.2f, 0.9f, 0.1f, 0.3f).normalize()},
        {"Z largest, off axis", quaternion(0.1f, 0.2f, 0.9f, 0.3f).normalize(),
         -quaternion(0.1f, 0.2f, 0.9f, 0.3f).normalize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quaternion back(c.fromMatrix.getMatrix());
        expectClose(back, c.expected, 1e-6f);
    }

    // A half turn about X (diagonal 1, -1, -1) gives exactly (-1, 0, 0, 0).
    matrix4 halfTurn;
    halfTurn[5] = -1.0f;
    halfTurn[10] = -1.0f;
    EXPECT_EQ(quaternion(halfTurn), quaternion(-1, 0, 0, 0));
}

TEST(Quaternion, EulerAnglesAgreeWithTheMatrix)
{
    // The fixed seed repeats the same angles on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> angle(-PI, PI);
    for (int i = 0; i < 50; ++i) {
        const vector3df e(angle(rng), angle(rng), angle(rng));
        matrix4 m;
        m.setRotationRadians(e);
        const quaternion q(e.X, e.Y, e.Z);
        EXPECT_NEAR(q.dotProduct(q), 1.0f, 1e-6f);
        const matrix4 fromQ = q.getMatrix();
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(fromQ[k], m[k], 2e-6f) << "element " << k;
        const vector3df v(0.3f, -1.0f, 2.0f);
        vector3df viaMatrix;
        m.rotateVect(viaMatrix, v);
        expectClose(q.rotateVect(v), viaMatrix, 1e-5f);
    }
    quaternion r;
    r.fromEulerRadians(vector3df(0, 0, PI / 2));
    vector3df degrees;
    // toEuler reports degrees while fromEulerRadians takes radians, so PI / 2 comes back as 90.
    r.toEuler(degrees);
    expectClose(degrees, vector3df(0, 0, 90), 1e-4f);
}

TEST(Quaternion, HamiltonProductAppliesTheRightOperandFirst)
{
    quaternion a;
    a.fromAngleAxis(PI / 2, vector3df(0, 0, 1));
    quaternion b;
    b.fromAngleAxis(PI / 2, vector3df(1, 0, 0));
    const quaternion ab = a * b;
    // The Y axis tells the two orders apart: b first takes it to Z, which a leaves alone, while a
    // first would take it to -X, which b leaves alone.
    const vector3df v(0, 1, 0);
    expectClose(ab.rotateVect(v), a.rotateVect(b.rotateVect(v)), 1e-6f);
    matrix4 product = a.getMatrix() * b.getMatrix();
    const matrix4 fromProduct = ab.getMatrix();
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(fromProduct[k], product[k], 1e-6f);
    // W is 4*8 - (1*5 + 2*6 + 3*7) = -6 and X is 4*5 + 1*8 + 2*7 - 3*6 = 24. With the operands
    // swapped the cross product changes sign and X would be 32.
    EXPECT_EQ(quaternion(1, 2, 3, 4) * quaternion(5, 6, 7, 8), quaternion(24, 48, 48, -6));

    quaternion inverse = a;
    inverse.makeInverse();
    expectClose(a * inverse, quaternion(), 1e-6f);
}

TEST(Quaternion, Slerp)
{
    const quaternion q1 = quaternion(0.1f, 0.2f, 0.3f, 0.9f).normalize();
    // The dot product of the ends is -1, so the start is negated and both ends coincide. The
    // result is then -q1 for each t, including 0 and the 1.7 beyond the end.
    for (f32 t : {0.0f, 0.3f, 1.0f, 1.7f}) {
        quaternion r;
        r.slerp(q1, -q1, t);
        expectClose(r, -q1, 1e-6f);
    }

    quaternion quarter;
    quarter.fromAngleAxis(PI / 2, vector3df(0, 0, 1));
    quaternion eighth;
    eighth.fromAngleAxis(PI / 4, vector3df(0, 0, 1));
    quaternion mid;
    mid.slerp(quaternion(), quarter, 0.5f);
    expectClose(mid, eighth, 1e-6f);
    mid.slerp(quaternion(), quarter, 0.0f);
    expectClose(mid, quaternion(), 1e-6f);
    mid.slerp(quaternion(), quarter, 1.0f);
    expectClose(mid, quarter, 1e-6f);

    // Shorter arc: the far representation of the same rotation gives the same path.
    quaternion viaNegated;
    viaNegated.slerp(quaternion(), -quarter, 0.5f);
    quaternion direct;
    direct.slerp(quaternion(), quarter, 0.5f);
    expectClose(viaNegated, -direct, 1e-6f);

    // Within the threshold the result is the normalised linear blend.
    quaternion close;
    // The half angle is 0.1, so the dot product with the identity is about 0.995, against 0.7071
    // for the quarter turn above.
    close.fromAngleAxis(0.2f, vector3df(0, 1, 0));
    quaternion linear;
    linear.slerp(quaternion(), close, 0.5f);
    const quaternion expected = (quaternion() + (close - quaternion()) * 0.5f).normalize();
    EXPECT_EQ(linear, expected);
}

TEST(Quaternion, NormalizeAndRotationBetweenVectors)
{
    quaternion zero(0, 0, 0, 0);
    // A zero quaternion has no length to divide by and must come back unchanged rather than as
    // NaN.
    EXPECT_EQ(zero.normalize(), quaternion(0, 0, 0, 0));
    EXPECT_EQ(quaternion(0, 0, 0, 2).normalize(), quaternion());

    struct Case {
        vector3df from, to;
    };
    // The last two rows are opposite directions, where the cross product is zero and gives no
    // axis. Some inputs are not of unit length, which rotationFromTo has to allow for.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},  {{0, 0, 3}, {1, 1, 0}},  {{1, 0, 0}, {1, 0, 0}},
        {{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {0, -2, 0}},
    };
    for (const Case& c : cases) {
        quaternion q;
        q.rotationFromTo(c.from, c.to);
        vector3df to = c.to;
        to.normalize();
        // Rotation keeps length, so both ends are normalised before they are compared.
        vector3df from = c.from;
        from.normalize();
        expectClose(q.rotateVect(from), to, 1e-6f);
    }
}

}  // namespace
}  // namespace tessel::core
