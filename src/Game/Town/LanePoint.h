#pragma once

#include <cstdint>

#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

// One point of a track piece's lane, in the piece's own frame and in tiles
// (one tile is 300 world units): where a vehicle crosses the piece, how the
// road turns there and how far its two edges lie to each side. The race path
// samples its driving line and road edges from these.
struct LanePoint {
    // The first lane point of a piece and its last; the others carry 0.
    static constexpr int32_t kMarkerFirst = 1;
    static constexpr int32_t kMarkerLast = 2;

    tessel::core::vector3df position;
    tessel::core::quaternion rotation;
    // Distances from the point to the road's first edge and to its second,
    // in tiles.
    float firstHalfWidth = 0.0f;
    float secondHalfWidth = 0.0f;
    int32_t marker = 0;
};

// The name the town builder's track pieces give their lane points.
using PiecePathPoint = LanePoint;
