#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Game/Racing/RacePath.h"

// The tables of a built path agree with each other: segment lengths and
// directions follow the driving line, turn angles follow the directions,
// a waypoint changes piece only where a lane segment begins, and nothing is
// NaN.
inline void ExpectRacePathInvariants(const RacePath& path)
{
    using tessel::core::vector3df;
    const auto finite = [](const vector3df& v) {
        return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
    };
    const auto unit = [](vector3df v) { return v.normalize(); };
    const auto near = [](const vector3df& a, const vector3df& b, float tolerance) {
        return a.getDistanceFrom(b) <= tolerance;
    };
    const int32_t count = path.GetCount();
    ASSERT_GE(count, 0);
    ASSERT_LE(count, RacePath::kMaxWaypoints);
    EXPECT_TRUE(std::isfinite(path.GetTotalLength()));
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(finite(path.GetWaypoint(i)) && finite(path.GetEdgeA(i)) && finite(path.GetEdgeB(i)) &&
                    finite(path.GetCentre(i)) && finite(path.GetDirection(i)) && std::isfinite(path.GetTurnAngle(i)) &&
                    std::isfinite(path.GetSegmentLength(i)));
    }
    for (const PathControlPoint& point : path.GetControlPoints()) {
        EXPECT_TRUE(point.waypointIndex >= 0 && point.waypointIndex < count) << point.waypointIndex;
        EXPECT_TRUE(point.cornerType >= PathControlPoint::kNoCorner && point.cornerType <= PathControlPoint::kEnd);
    }
    if (count == 0) {
        return;
    }
    const int32_t last = count - 1;
    for (int32_t i = 0; i < last; ++i) {
        SCOPED_TRACE(i);
        const vector3df step = path.GetWaypoint(i + 1) - path.GetWaypoint(i);
        const float length = step.getLength();
        EXPECT_NEAR(path.GetSegmentLength(i), length, 1e-4f * std::max(1.0f, length));
        // A line folding back keeps the heading before the fold.
        const vector3df heading = unit(step);
        if (i > 0 && heading.dotProduct(path.GetDirection(i - 1)) < -1e-6f) {
            EXPECT_EQ(path.GetDirection(i), path.GetDirection(i - 1));
        } else if (i == 0 || heading.dotProduct(path.GetDirection(i - 1)) > 1e-6f) {
            EXPECT_TRUE(near(path.GetDirection(i), heading, 1e-4f));
        }
    }
    EXPECT_EQ(path.GetSegmentLength(last), 0.0f);
    if (last > 0) {
        EXPECT_EQ(path.GetDirection(last), path.GetDirection(last - 1));
    }
    // The driving line cuts corners but never folds: each of its segments
    // stays within 60 degrees of the centre line's, so the direction table
    // follows the road (up to where the centre line itself turns back, as
    // lists laid over each other can make it).
    bool centreFolded = false;
    vector3df previousCentre;
    for (int32_t i = 0; i < last; ++i) {
        SCOPED_TRACE(i);
        const vector3df line = path.GetWaypoint(i + 1) - path.GetWaypoint(i);
        const vector3df centre = path.GetCentre(i + 1) - path.GetCentre(i);
        if (centre.getLengthSQ() == 0.0f) {
            continue;
        }
        centreFolded = centreFolded || centre.dotProduct(previousCentre) < 0.0f;
        previousCentre = centre;
        EXPECT_GE(line.dotProduct(centre), 0.5f * line.getLength() * centre.getLength() - 1e-3f);
        if (!centreFolded) {
            EXPECT_GT(path.GetDirection(i).dotProduct(centre), 0.0f);
        }
    }
    for (int32_t i = 0; i < last; ++i) {
        SCOPED_TRACE(i);
        const vector3df& from = path.GetDirection(i);
        const vector3df& to = path.GetDirection(i + 1);
        float expected = 0.0f;
        if (from.getLengthSQ() > 0.0f && to.getLengthSQ() > 0.0f) {
            const double cosine = std::clamp<double>(unit(from).dotProduct(unit(to)), 0.0, 1.0);
            expected = static_cast<float>(std::acos(cosine) * 180.0 / 3.14159265358979323846);
            if (to.crossProduct(from).Y > 0.0f) {
                expected = -expected;
            }
        }
        EXPECT_NEAR(path.GetTurnAngle(i), expected, 0.05f);
        EXPECT_LE(std::fabs(path.GetTurnAngle(i)), 90.0f);
    }
    EXPECT_EQ(path.GetTurnAngle(last), 0.0f);
    // Pieces change where one begins (marker 1), or where a path took over
    // the one after it: the joint kept is the first path's (marker 2), the
    // following piece starts at the next lane point.
    std::vector<bool> segmentStart(count, false);
    for (const PathControlPoint& point : path.GetControlPoints()) {
        segmentStart[point.waypointIndex] = true;
    }
    for (int32_t i = 1; i < count; ++i) {
        if (path.GetPiece(i) != path.GetPiece(i - 1)) {
            EXPECT_TRUE(path.GetMarker(i) != 0 || segmentStart[i]) << "the piece changes at waypoint " << i;
        }
        if (path.GetMarker(i) == 1 && path.GetPiece(i) == path.GetPiece(i - 1)) {
            EXPECT_EQ(path.GetPiece(i), path.GetPiece(0)) << "a piece begins at waypoint " << i << " but is not there";
        }
    }
    EXPECT_EQ(path.GetPiece(count), nullptr);
    EXPECT_EQ(path.GetMarker(count), 0);
}
