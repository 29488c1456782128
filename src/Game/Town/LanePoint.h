#pragma once

#include <cstdint>

#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

// One point of a track piece's path, in the piece's own frame and in tiles
// (one tile is 300 world units): where a vehicle crosses the piece, how the
// road turns there (its +z along the way from the first point to the last)
// and how far the lane's and the road's edges lie to each side.
//
// The race path keeps its own copies of these with the rotation turned half
// round about up and reads the road widths as its half-widths: the right
// one toward its edge A, the left one toward its edge B.
struct PiecePathPoint {
    static constexpr int32_t kKindMiddle = 0;
    static constexpr int32_t kKindFirst = 1;
    static constexpr int32_t kKindLast = 2;

    tessel::core::vector3df position;
    tessel::core::quaternion rotation;
    // Distances from the point to its "_L", "_R", "_road_L" and "_road_R"
    // nodes, in tiles.
    float leftLaneWidth = 0.0f;
    float rightLaneWidth = 0.0f;
    float leftRoadWidth = 0.0f;
    float rightRoadWidth = 0.0f;
    // 1 first point, 0 middle point, 2 last point.
    int32_t kind = 0;
};
