/*
 * Compares two ways of computing the same curve segment: Sample, which fills n + 1 points in one
 * pass, and Evaluate, which gives the point at one parameter from 0 to 1. The end points and the
 * slopes there are then checked against the segment's own a0, a1, v0 and v1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Game/Racing/RationalHermite.h"

namespace rationalhermitetest {

using tessel::core::vector3df;

// The forward differences give the curve's own points, from one end to the
// other, and the curve leaves and reaches its ends with the derivatives
// asked for.
TEST(RationalHermiteTest, SamplesAreTheCurvesPointsAndTheEndsHaveTheirDerivatives)
{
    const RationalHermiteSegment segments[] = {
        {{0, 0, 0}, {300, 0, 0}, {300, 0, 0}, {300, 0, 0}},
        {{100, 5, -40}, {180, 20, 260}, {0, 30, 400}, {250, -10, 100}},
        {{-1e4, 0, 1e4}, {-1e4 + 10, 0, 1e4}, {10, 0, 0}, {0, 0, 10}},
    };
    for (const RationalHermiteSegment& segment : segments) {
        for (int32_t n : {1, 2, 16, 300}) {
            SCOPED_TRACE(n);
            std::vector<vector3df> points(n + 1);
            segment.Sample(n, points.data());
            for (int32_t s = 0; s <= n; ++s) {
                const vector3df expected = segment.Evaluate(static_cast<double>(s) / n);
                // The tolerance grows with the distance from the origin, where floats are coarser:
                // about 0.001 near it, and 0.015 at a length of 14142.
                EXPECT_LE(points[s].getDistanceFrom(expected), 1e-3f * (1.0f + expected.getLength() * 1e-3f)) << s;
            }
            EXPECT_LE(points[0].getDistanceFrom(vector3df(segment.a0[0], segment.a0[1], segment.a0[2])), 1e-3f);
            EXPECT_LE(points[n].getDistanceFrom(vector3df(segment.a1[0], segment.a1[1], segment.a1[2])), 1e-2f);
        }
        // The differences are one-sided, so that the parameter stays within 0 to 1.
        const double h = 1e-4;
        const vector3df start = (segment.Evaluate(h) - segment.Evaluate(0.0)) / static_cast<float>(h);
        const vector3df end = (segment.Evaluate(1.0) - segment.Evaluate(1.0 - h)) / static_cast<float>(h);
        EXPECT_LE(start.getDistanceFrom(vector3df(segment.v0[0], segment.v0[1], segment.v0[2])), 0.5f);
        EXPECT_LE(end.getDistanceFrom(vector3df(segment.v1[0], segment.v1[1], segment.v1[2])), 0.5f);
    }
}

}  // namespace rationalhermitetest
