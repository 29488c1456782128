/*
 * Checks the plane type, which holds a normal and a distance D such that a point P lies on the
 * plane when Normal * P + D is zero. The tests go from construction to point relation, then to
 * intersection with a line, a second plane and two further planes. Where no intersection exists,
 * they also check for the line and plane pair calls that the output arguments keep their earlier
 * values.
 */
#include <gtest/gtest.h>

#include "tessel/core/plane3d.h"

namespace tessel::core {
namespace {

// Compares axis by axis with an absolute tolerance, so a failure names the coordinate that is off.
void expectNearPoint(const vector3df& a, const vector3df& b, f32 tolerance)
{
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
}

TEST(Plane3d, PointAndNormalKeepTheNormalAsGiven)
{
    // The normal is not scaled to unit length, and D follows its length: -(3 * 2) = -6.
    const plane3df p(vector3df(0, 3, 0), vector3df(0, 2, 0));
    EXPECT_EQ(p.Normal, vector3df(0, 2, 0));
    EXPECT_EQ(p.D, -6.0f);
    EXPECT_EQ(plane3df(vector3df(0, 5, 0), vector3df(0, 1, 0)).D, -5.0f);

    // The order of the points sets the side: (1, 0, 0) cross (0, 1, 0) points along +Z. Swapping
    // two points would turn the normal round.
    const plane3df through(vector3df(0, 0, 1), vector3df(1, 0, 1), vector3df(0, 1, 1));
    expectNearPoint(through.Normal, vector3df(0, 0, 1), 1e-6f);
    EXPECT_NEAR(through.D, -1.0f, 1e-6f);
    expectNearPoint(through.getMemberPoint(), vector3df(0, 0, 1), 1e-6f);
}

TEST(Plane3d, PointRelation)
{
    const plane3df p(vector3df(0, 1, 0), vector3df(0, 1, 0));
    EXPECT_EQ(p.classifyPointRelation(vector3df(5, 2, 5)), ISREL3D_FRONT);
    EXPECT_EQ(p.classifyPointRelation(vector3df(5, 0, 5)), ISREL3D_BACK);
    EXPECT_EQ(p.classifyPointRelation(vector3df(5, 1, 5)), ISREL3D_PLANAR);
    // The distance is signed and relies on a unit normal: 4 * 1 - 1 = 3.
    EXPECT_EQ(p.getDistanceTo(vector3df(0, 4, 0)), 3.0f);
    // The argument is a viewing direction, not a point, so looking against the normal sees the
    // front.
    EXPECT_TRUE(p.isFrontFacing(vector3df(0, -1, 0)));
    EXPECT_FALSE(p.isFrontFacing(vector3df(0, 1, 0)));
}

TEST(Plane3d, LineIntersection)
{
    const plane3df ground(vector3df(0, 2, 0), vector3df(0, 1, 0));
    vector3df out(9, 9, 9);
    // The start is 3 above the plane and falls 1 per step, so three steps lead to (1, 5 - 3, 1 +
    // 3).
    ASSERT_TRUE(ground.getIntersectionWithLine(vector3df(1, 5, 1), vector3df(0, -1, 1), out));
    EXPECT_EQ(out, vector3df(1, 2, 4));
    // The line is infinite: a direction pointing away still hits.
    ASSERT_TRUE(ground.getIntersectionWithLine(vector3df(1, 5, 1), vector3df(0, 1, 0), out));
    EXPECT_EQ(out, vector3df(1, 2, 1));

    // Marker values show whether a failed call writes to its output.
    out.set(9, 9, 9);
    EXPECT_FALSE(ground.getIntersectionWithLine(vector3df(1, 5, 1), vector3df(1, 0, 0), out));
    EXPECT_EQ(out, vector3df(9, 9, 9));
    // No tolerance: a nearly parallel line still has an intersection.
    EXPECT_TRUE(ground.getIntersectionWithLine(vector3df(0, 2, 0), vector3df(1, 1e-7f, 0), out));
}

TEST(Plane3d, PlanePairsAndTriples)
{
    const plane3df x(vector3df(1, 0, 0), vector3df(1, 0, 0));    // x = 1
    const plane3df y(vector3df(0, 2, 0), vector3df(0, 1, 0));    // y = 2
    const plane3df z(vector3df(0, 0, -3), vector3df(0, 0, -1));  // z = -3

    vector3df point(7, 7, 7);
    vector3df direction(7, 7, 7);
    ASSERT_TRUE(x.getPlaneIntersectionLine(y, point, direction));
    EXPECT_EQ(direction, vector3df(0, 0, 1));
    expectNearPoint(point, vector3df(1, 2, 0), 1e-6f);

    vector3df corner;
    ASSERT_TRUE(x.getThreePlaneIntersection(y, z, corner));
    expectNearPoint(corner, vector3df(1, 2, -3), 1e-6f);

    // The normal is opposite to that of x, which still counts as parallel.
    const plane3df parallel(vector3df(5, 0, 0), vector3df(-1, 0, 0));
    point.set(7, 7, 7);
    direction.set(7, 7, 7);
    EXPECT_FALSE(x.getPlaneIntersectionLine(parallel, point, direction));
    EXPECT_EQ(point, vector3df(7, 7, 7));
    EXPECT_EQ(direction, vector3df(7, 7, 7));
    EXPECT_FALSE(x.getThreePlaneIntersection(parallel, z, corner));

    // The line of x and y runs along Z, parallel to a plane of constant X.
    const plane3df otherX(vector3df(4, 0, 0), vector3df(1, 0, 0));
    EXPECT_FALSE(x.getThreePlaneIntersection(y, otherX, corner));
}

}  // namespace
}  // namespace tessel::core
