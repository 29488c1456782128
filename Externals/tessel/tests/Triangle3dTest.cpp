/*
 * Checks triangle queries, lines against a triangle and its plane, and measures of a bounded
 * segment. The triangle tests share one constant right triangle in the z = 0 plane, so changing
 * its corners or their order changes the expected normals, hits and signs. Results are compared
 * exactly, with inputs chosen to come out exact in f32.
 */
#include <gtest/gtest.h>

#include "tessel/core/line3d.h"
#include "tessel/core/plane3d.h"
#include "tessel/core/triangle3d.h"

namespace tessel::core {
namespace {

const triangle3df kTriangle(vector3df(0, 0, 0), vector3df(1, 0, 0), vector3df(0, 1, 0));

TEST(Triangle3d, NormalFollowsTheCornerOrder)
{
    EXPECT_EQ(kTriangle.getNormal(), vector3df(0, 0, 1));
    // The normal is not scaled to unit length: (0, 2, 0) x (2, 0, 0) gives z = 0 * 0 - 2 * 2 = -4,
    // twice the area of 2.
    EXPECT_EQ(triangle3df(vector3df(0, 0, 0), vector3df(0, 2, 0), vector3df(2, 0, 0)).getNormal(), vector3df(0, 0, -4));
    EXPECT_EQ(kTriangle.getArea(), 0.5f);
    EXPECT_TRUE(kTriangle.isFrontFacing(vector3df(0, 0, -1)));
}

TEST(Triangle3d, PointInside)
{
    struct Case {
        vector3df p;
        bool inside;
    };
    const Case cases[] = {
        {{0.25f, 0.25f, 0}, true},
        {{1, 1, 0}, false},
        {{0.5f, 0, 0}, true},
        {{0, 0, 0}, true},
        {{0.5f, 0.5f, 0}, true},
        {{-0.1f, 0.5f, 0}, false},
        // The plane is not checked: a point above the triangle counts.
        {{0.25f, 0.25f, 5}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kTriangle.isPointInside(c.p), c.inside) << c.p.X << " " << c.p.Y << " " << c.p.Z;
}

TEST(Triangle3d, LineIntersections)
{
    vector3df out;
    ASSERT_TRUE(kTriangle.getIntersectionWithLine(vector3df(0.25f, 0.25f, 5), vector3df(0, 0, -1), out));
    EXPECT_EQ(out, vector3df(0.25f, 0.25f, 0));

    // The plane is hit outside the triangle: false, but out is written.
    out.set(9, 9, 9);
    // The line runs both ways from its start: the plane is reached at t = -5, behind z = 5.
    EXPECT_FALSE(kTriangle.getIntersectionWithLine(vector3df(2, 2, 5), vector3df(0, 0, 1), out));
    EXPECT_EQ(out, vector3df(2, 2, 0));

    // Nearly parallel: within 1e-6 the triangle's plane is missed, a plane3df is not.
    const vector3df nearlyParallel(1, 0, 1e-7f);
    out.set(9, 9, 9);
    EXPECT_FALSE(kTriangle.intersectPlaneWithLine(vector3df(0, 0, 1), nearlyParallel, out));
    EXPECT_EQ(out, vector3df(9, 9, 9));
    const plane3df plane(kTriangle.pointA, kTriangle.getNormal());
    // Here the hit lies near x = -1e7, where 1 + t * 1e-7 reaches zero.
    EXPECT_TRUE(plane.getIntersectionWithLine(vector3df(0, 0, 1), nearlyParallel, out));
    EXPECT_TRUE(kTriangle.intersectPlaneWithLine(vector3df(0, 0, 1), vector3df(1, 0, 2e-6f), out));
}

TEST(Line3d, SegmentMeasures)
{
    const line3df line(vector3df(0, 0, 0), vector3df(0, 3, 4));
    EXPECT_EQ(line.getLength(), 5.0f);
    EXPECT_EQ(line.getLengthSQ(), 25.0f);
    EXPECT_EQ(line.getMiddle(), vector3df(0, 1.5f, 2));
    EXPECT_EQ(line.getVector(), vector3df(0, 3, 4));
    // The projection falls at distance 10 on a segment of length 5, so it is clamped to the end.
    EXPECT_EQ(line.getClosestPoint(vector3df(0, 6, 8)), vector3df(0, 3, 4));
    EXPECT_EQ(line.getClosestPoint(vector3df(0, -6, -8)), vector3df(0, 0, 0));
    EXPECT_EQ(line.getClosestPoint(vector3df(5, 1.5f, 2)), vector3df(0, 1.5f, 2));
    EXPECT_TRUE(line.isPointBetweenStartAndEnd(vector3df(0, 1.5f, 2)));
    EXPECT_FALSE(line.isPointBetweenStartAndEnd(vector3df(0, 6, 8)));
    EXPECT_EQ(line3df().getClosestPoint(vector3df(1, 1, 1)), vector3df(0, 0, 0));
}

}  // namespace
}  // namespace tessel::core
