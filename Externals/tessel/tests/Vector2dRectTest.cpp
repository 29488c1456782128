/*
 * Checks 2D vectors, sizes, rectangles and segment crossing. Integer and float instances are both
 * used, and results are compared exactly. The tests share no state, but within one test a vector
 * or rectangle is often changed in place and then checked, so the order of those lines matters.
 */
#include <gtest/gtest.h>

#include "tessel/core/dimension2d.h"
#include "tessel/core/line2d.h"
#include "tessel/core/rect.h"
#include "tessel/core/vector2d.h"

namespace tessel::core {
namespace {

TEST(Vector2d, ComponentsAndArithmetic)
{
    vector2df f;
    EXPECT_EQ(f, vector2df(0, 0));
    f = vector2df(1.5f, -2.0f);
    EXPECT_EQ(f[0], 1.5f);
    EXPECT_EQ(f[1], -2.0f);
    EXPECT_EQ(f * 2.0f, vector2df(3.0f, -4.0f));
    f *= 2.0f;
    EXPECT_EQ(f, vector2df(3.0f, -4.0f));
    EXPECT_EQ(f.getLength(), 5.0f);

    vector2di i(3, 4);
    // The setters chain on the vector itself; if they returned a copy, the second component would
    // stay 4.
    i.setX(10).setY(20);
    EXPECT_EQ(i, vector2di(10, 20));
    EXPECT_EQ(i + vector2di(1, 2), vector2di(11, 22));
    i += vector2di(-10, -20);
    EXPECT_EQ(i, vector2di(0, 0));
    EXPECT_EQ(vector2di(10, 20) + dimension2di(30, 40), vector2di(40, 60));
}

TEST(Dimension2d, SizesCompareAndScale)
{
    const dimension2di d(640, 480);
    EXPECT_EQ(d.Width, 640);
    EXPECT_EQ(d.Height, 480);
    EXPECT_EQ(d.getArea(), 640 * 480);
    EXPECT_EQ(d * 2, dimension2di(1280, 960));
    EXPECT_NE(d, dimension2di(480, 640));
}

TEST(Rect, CornersAreKeptAsGiven)
{
    const recti fromSize(vector2di(10, 20), dimension2di(30, 40));
    EXPECT_EQ(fromSize.UpperLeftCorner, vector2di(10, 20));
    EXPECT_EQ(fromSize.LowerRightCorner, vector2di(40, 60));
    EXPECT_EQ(fromSize.getWidth(), 30);
    EXPECT_EQ(fromSize.getHeight(), 40);

    // Sizes are signed differences, 0 - 10 and 5 - 10. Repair then swaps per axis, turning x 10..0
    // into 0..10 and y 10..5 into 5..10.
    const recti inverted(10, 10, 0, 5);
    EXPECT_EQ(inverted.getWidth(), -10);
    EXPECT_EQ(inverted.getHeight(), -5);
    EXPECT_FALSE(inverted.isValid());
    recti repaired = inverted;
    repaired.repair();
    EXPECT_EQ(repaired, recti(0, 5, 10, 10));

    const rectf uv(0.0f, 0.25f, 1.0f, 0.75f);
    EXPECT_EQ(uv.UpperLeftCorner, vector2df(0.0f, 0.25f));
    EXPECT_EQ(uv.getHeight(), 0.5f);
}

TEST(Rect, InsideCollisionAndClipping)
{
    const recti r(0, 0, 10, 10);
    EXPECT_TRUE(r.isPointInside(vector2di(0, 0)));
    EXPECT_TRUE(r.isPointInside(vector2di(10, 10)));
    EXPECT_FALSE(r.isPointInside(vector2di(11, 5)));
    EXPECT_TRUE(r.isRectCollided(recti(5, 5, 15, 15)));
    // Sharing the edge x = 10 is no collision, although a point on that edge counts as inside.
    EXPECT_FALSE(r.isRectCollided(recti(10, 0, 20, 10)));

    recti clipped(5, -5, 15, 8);
    clipped.clipAgainst(r);
    EXPECT_EQ(clipped, recti(5, 0, 10, 8));
    // With no overlap the result collapses to zero size instead of going negative.
    recti outside(20, 20, 30, 30);
    outside.clipAgainst(r);
    EXPECT_EQ(outside.getWidth(), 0);
    EXPECT_EQ(outside.getHeight(), 0);
    EXPECT_EQ(r + vector2di(1, 2), recti(1, 2, 11, 12));
    EXPECT_EQ(r.getCenter(), vector2di(5, 5));
}

TEST(Line2d, SegmentsCrossOnlyWithinBothEnds)
{
    vector2df out;
    EXPECT_TRUE(line2df(0, 0, 2, 2).intersectWith(line2df(0, 2, 2, 0), out));
    EXPECT_EQ(out, vector2df(1, 1));
    // The infinite lines would meet at (1.5, 1.5), beyond the ends of both segments.
    EXPECT_FALSE(line2df(0, 0, 1, 1).intersectWith(line2df(3, 0, 2, 1), out));
    EXPECT_FALSE(line2df(0, 0, 1, 0).intersectWith(line2df(0, 1, 1, 1), out));
    EXPECT_EQ(line2df(0, 0, 3, 4).getLength(), 5.0f);
}

}  // namespace
}  // namespace tessel::core
