#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Game/Racing/RacePath.h"
#include "Game/Town/TrackItem.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

// Fills a path's tables directly, so that each test drives on exactly the
// small path it needs without fitting a spline.
struct RacePathTestAccess {
    using vector3df = tessel::core::vector3df;

    // Waypoints along `points` (also the centre line), the road edges
    // `halfWidth` to each side in the ground plane (edge A to the left of
    // the travel direction, edge B to the right), no track items and no markers.
    static void SetLine(RacePath& path, const std::vector<vector3df>& points, float halfWidth)
    {
        const auto count = static_cast<int32_t>(points.size());
        Resize(path, count);
        for (int32_t i = 0; i < count; ++i) {
            path.m_waypoint[i] = points[i];
            path.m_centre[i] = points[i];
            path.m_segmentLength[i] = i + 1 < count ? points[i].getDistanceFrom(points[i + 1]) : 0.0f;
        }
        for (int32_t i = 0; i < count; ++i) {
            vector3df direction = i + 1 < count ? points[i + 1] - points[i] : vector3df();
            direction.normalize();
            if (i + 1 == count || (i > 0 && direction.dotProduct(path.m_direction[i - 1]) < 0.0f)) {
                direction = i > 0 ? path.m_direction[i - 1] : direction;
            }
            path.m_direction[i] = direction;
            // Across the road from A to B: the travel direction turned a
            // quarter round the vertical.
            const vector3df across(-direction.Z, 0.0f, direction.X);
            path.m_edgeA[i] = points[i] - across * halfWidth;
            path.m_edgeB[i] = points[i] + across * halfWidth;
        }
    }

    // The count alone, the tables sized to it (a path that failed to build
    // keeps 0).
    static void Resize(RacePath& path, int32_t count)
    {
        const auto size = static_cast<size_t>(count);
        path.m_edgeA.assign(size, {});
        path.m_edgeB.assign(size, {});
        path.m_centre.assign(size, {});
        path.m_waypoint.assign(size, {});
        path.m_direction.assign(size, {});
        path.m_turnAngle.assign(size, 0.0f);
        path.m_piece.assign(size, nullptr);
        path.m_marker.assign(size, 0);
        path.m_segmentLength.assign(size, 0.0f);
        path.m_count = count;
    }

    static void SetPieces(RacePath& path, int32_t from, int32_t to, TrackItem* piece)
    {
        for (int32_t i = from; i <= to; ++i) {
            path.m_piece[i] = piece;
        }
    }
    static void SetMarker(RacePath& path, int32_t i, int32_t marker) { path.m_marker[i] = marker; }
    static void SetEdgeA(RacePath& path, int32_t i, const vector3df& point) { path.m_edgeA[i] = point; }
    static void SetControlPoints(RacePath& path, std::vector<PathControlPoint> points)
    {
        path.m_controlPoints = std::move(points);
        path.IndexControlPoints();
    }
    static void Link(RacePath& from, RacePath& to) { from.AddNext(&to); }
    static tessel::core::quaternion TurnedHalfAboutY(const tessel::core::quaternion& rotation)
    {
        return RacePath::TurnedHalfAboutY(rotation);
    }
};
