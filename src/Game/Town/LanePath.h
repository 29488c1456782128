#pragma once

#include <cstdint>
#include <vector>

#include "tessel/core/vector3d.h"

class TrackItem;

// One end of a track piece's lane: where it lies from the piece (in cells),
// and the end of another piece's lane it touches.
struct TrackLaneEnd {
    tessel::core::vector3df offset;
    TrackLaneEnd* opposite = nullptr;
    TrackLaneEnd* link = nullptr;
    // 1 exit, 0 entry, once the lane is oriented.
    uint8_t direction = 0;
    uint8_t status = 0;
    // How many lanes meet at this end; above 1 is a fork.
    int8_t connectionCount = 0;
};

// A lane of a track piece: a way across it between two ends.
struct TrackLane {
    TrackItem* owner = nullptr;
    TrackLaneEnd a;
    TrackLaneEnd b;
};

// Lanes followed from piece to piece, in driving order; the lanes belong
// to their pieces.
struct LanePath {
    std::vector<TrackLane*> lanes;
};
