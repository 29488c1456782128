/*
 * Checks the axis-aligned box against values worked out by hand: growing it from empty, measuring
 * it, listing its corners, and relating it to points, segments, other boxes and planes. Most
 * relations are tested on one shared unit cube, with cases on, just inside and just outside its
 * bounds. Tables hold the cases where many inputs share one check.
 */
#include <cfloat>
#include <limits>

#include <gtest/gtest.h>

#include "tessel/core/aabbox3d.h"

namespace tessel::core {
namespace {

const aabbox3df kUnit(vector3df(0, 0, 0), vector3df(1, 1, 1));

TEST(Aabbox3d, DefaultAndEmptyBoxes)
{
    EXPECT_EQ(aabbox3df(), kUnit);
    aabbox3df box;
    // Empty means inside out, with the minimum above the maximum on each axis, so the first point
    // added becomes both edges.
    box.setEmpty();
    EXPECT_EQ(box.MinEdge, vector3df(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(box.MaxEdge, vector3df(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    EXPECT_EQ(FLT_MAX, 3.4028235e38f);
    EXPECT_FALSE(box.isValid());

    box.addInternalPoint(1, 2, 3);
    EXPECT_EQ(box.MinEdge, vector3df(1, 2, 3));
    EXPECT_EQ(box.MaxEdge, vector3df(1, 2, 3));
    box.addInternalPoint(vector3df(-1, 5, 0));
    // Each axis grows separately: x reaches down to -1, y up to 5 and z down to 0.
    EXPECT_EQ(box, aabbox3df(vector3df(-1, 2, 0), vector3df(1, 5, 3)));

    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // Comparisons with NaN are false, so a NaN point is expected to leave both edges alone.
    box.addInternalPoint(nan, nan, nan);
    EXPECT_EQ(box, aabbox3df(vector3df(-1, 2, 0), vector3df(1, 5, 3)));

    box.reset(vector3df(4, 4, 4));
    EXPECT_EQ(box, aabbox3df(vector3df(4, 4, 4), vector3df(4, 4, 4)));
}

TEST(Aabbox3d, AddingABoxAndMeasuring)
{
    aabbox3df box;
    box.setEmpty();
    box.addInternalBox(kUnit);
    // This box is flat, with z at 0.5 on both sides; it still has to widen x and y.
    box.addInternalBox(aabbox3df(vector3df(-2, 0.5f, 0.5f), vector3df(-1, 3, 0.5f)));
    EXPECT_EQ(box, aabbox3df(vector3df(-2, 0, 0), vector3df(1, 3, 1)));
    EXPECT_EQ(box.getCenter(), vector3df(-0.5f, 1.5f, 0.5f));
    EXPECT_EQ(box.getExtent(), vector3df(3, 3, 1));
    // The extent is (3, 3, 1): the squared diagonal is 9 + 9 + 1 = 19 and the volume 3 * 3 * 1 =
    // 9.
    EXPECT_EQ(box.getDiagonalSQ(), 19.0f);
    EXPECT_EQ(box.getVolume(), 9.0f);
}

TEST(Aabbox3d, EdgesFollowTheCornerOrder)
{
    const aabbox3df box(vector3df(1, 2, 3), vector3df(4, 5, 6));
    vector3df edges[8];
    box.getEdges(edges);
    // Read the index as bits: bit 0 picks the maximum y, bit 1 the maximum z and bit 2 the maximum
    // x. Corner 5 is binary 101, so it has maximum x, minimum z and maximum y: (4, 5, 3).
    const vector3df expected[8] = {{1, 2, 3}, {1, 5, 3}, {1, 2, 6}, {1, 5, 6},
                                   {4, 2, 3}, {4, 5, 3}, {4, 2, 6}, {4, 5, 6}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(edges[i], expected[i]) << "corner " << i;
}

TEST(Aabbox3d, PointInsideIncludesTheBounds)
{
    struct Case {
        vector3df p;
        bool inside;
    };
    const Case cases[] = {
        {{1, 1, 1}, true},
        {{0, 0.5f, 1}, true},
        {{0, 0, 0}, true},
        {{1.0001f, 0, 0}, false},
        {{0.5f, -0.0001f, 0.5f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kUnit.isPointInside(c.p), c.inside) << c.p.X << " " << c.p.Y << " " << c.p.Z;
    // The strict variant leaves out the bounds: x = 1 lies on a face and is refused here, though
    // isPointInside accepts it.
    EXPECT_FALSE(kUnit.isPointTotalInside(vector3df(1, 0.5f, 0.5f)));
    EXPECT_TRUE(kUnit.isPointTotalInside(vector3df(0.5f, 0.5f, 0.5f)));
}

TEST(Aabbox3d, SegmentAgainstBox)
{
    struct Case {
        vector3df start, end;
        bool meets;
    };
    // The diagonals can be judged by x + y, which is 2 at the cube's far corner edge. The one
    // through the cube has a sum of 1, the one that touches has 2 and the one that misses has 3.
    const Case cases[] = {
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},
        {{-1, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, false},
        {{2, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, true},
        {{0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}, true},  // wholly inside
        {{-1, 0, 0.5f}, {0, 1, 0.5f}, true},             // touches a corner edge
        {{-1, 0.1f, 0.5f}, {0.1f, 2, 0.5f}, false},      // passes the corner
        {{0.5f, 0.5f, 2}, {0.5f, 0.5f, 1}, true},        // ends on a face
        {{0.5f, 2, 0.5f}, {0.5f, 2, 0.5f}, false},       // a point outside
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true},  // a point inside
        {{2, -1, 0.5f}, {-1, 2, 0.5f}, true},            // diagonal through
        {{4, -1, 0.5f}, {-1, 4, 0.5f}, false},           // diagonal missing
        {{3, -1, 0.5f}, {-1, 3, 0.5f}, true},            // diagonal touching a corner
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kUnit.intersectsWithLine(line3df(c.start, c.end)), c.meets)
            << "(" << c.start.X << "," << c.start.Y << "," << c.start.Z << ")-(" << c.end.X << "," << c.end.Y << ","
            << c.end.Z << ")";
    }
}

TEST(Aabbox3d, BoxAgainstBox)
{
    struct Case {
        aabbox3df box;
        bool intersects, fullInside;
        // 0 when the boxes are apart, 1 when the box lies wholly within the unit cube, 2 for any
        // other contact, including a box that surrounds the cube.
        s32 classified;
    };
    const Case cases[] = {
        {{vector3df(0.2f, 0.2f, 0.2f), vector3df(0.8f, 0.8f, 0.8f)}, true, true, 1},
        {kUnit, true, true, 1},
        {{vector3df(0.5f, 0.5f, 0.5f), vector3df(2, 2, 2)}, true, false, 2},
        {{vector3df(1, 0, 0), vector3df(2, 1, 1)}, true, false, 2},  // touching faces
        {{vector3df(1.5f, 0, 0), vector3df(2, 1, 1)}, false, false, 0},
        {{vector3df(-1, -1, -1), vector3df(2, 2, 2)}, true, false, 2},
    };
    for (const Case& c : cases) {
        // Intersection must agree both ways round. The two checks after it have a direction: the
        // argument is the container.
        EXPECT_EQ(c.box.intersectsWithBox(kUnit), c.intersects);
        EXPECT_EQ(kUnit.intersectsWithBox(c.box), c.intersects);
        EXPECT_EQ(c.box.isFullInside(kUnit), c.fullInside);
        EXPECT_EQ(c.box.classify(kUnit), c.classified);
    }
}

TEST(Aabbox3d, PlaneRelation)
{
    struct Case {
        plane3df plane;
        EIntersectionRelation3D relation;
    };
    // Each plane is given by a point and a normal, and front is the side the normal points to. The
    // cube spans y from 0 to 1, so a plane at y = -1 facing up has it in front and one at y = 2
    // facing up has it behind. Turning the normal round does not change a clipped result.
    const Case cases[] = {
        {plane3df(vector3df(0, -1, 0), vector3df(0, 1, 0)), ISREL3D_FRONT},
        {plane3df(vector3df(0, 2, 0), vector3df(0, 1, 0)), ISREL3D_BACK},
        {plane3df(vector3df(0, 0.5f, 0), vector3df(0, 1, 0)), ISREL3D_CLIPPED},
        {plane3df(vector3df(0, 0.5f, 0), vector3df(0, -1, 0)), ISREL3D_CLIPPED},
        {plane3df(vector3df(2, 0, 0), vector3df(-1, 0, 0)), ISREL3D_FRONT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kUnit.classifyPlaneRelation(c.plane), c.relation);
}

}  // namespace
}  // namespace tessel::core
