#pragma once

#include <cstdint>
#include <vector>

#include "Game/Town/LanePoint.h"
#include "tessel/core/vector3d.h"

class TrackItem;

// One end of a track piece's lane: where it lies from the piece (in cells,
// turned with the piece), and the end of another piece's lane it touches.
struct TrackLaneEnd {
    // Status marks for the editors and the race set-up.
    static constexpr uint8_t kStatusNone = 0;
    static constexpr uint8_t kStatusOpenStart = 1;
    static constexpr uint8_t kStatusAgainstOrientation = 2;
    static constexpr uint8_t kStatusSidePathStart = 4;

    tessel::core::vector3df offset;
    TrackItem* owner = nullptr;
    TrackLaneEnd* opposite = nullptr;
    TrackLaneEnd* link = nullptr;
    // 1 exit, 0 entry, once the lane is oriented.
    uint8_t direction = 0;
    uint8_t status = 0;
    // How many lanes meet at this end; above 1 is a fork.
    int8_t connectionCount = 1;
    // The side of the piece the lane leaves through here: 0 -x, 1 -z, 2 +x,
    // 3 +z; turned with the piece.
    uint8_t side = 0;

    // The owner's grid position plus the offset, in cells.
    tessel::core::vector3df GetWorldPoint() const;
};

// A lane of a track piece: a way across it between two ends, end a at its
// last lane point and end b at its first (a start piece is driven from b to
// a).
struct TrackLane {
    TrackItem* owner = nullptr;
    TrackLaneEnd a;
    TrackLaneEnd b;
    // The points a vehicle follows from end b to end a, in the piece's own
    // frame (unturned), in tiles.
    std::vector<LanePoint> points;

    bool IsOriented() const { return a.direction != b.direction; }
    // Null while the lane is not oriented.
    TrackLaneEnd* GetExitEnd() { return !IsOriented() ? nullptr : (a.direction == 1 ? &a : &b); }
    TrackLaneEnd* GetEntryEnd() { return !IsOriented() ? nullptr : (a.direction == 1 ? &b : &a); }
    bool HasEnd(const TrackLaneEnd* end) const { return end == &a || end == &b; }
};

// Lanes followed from piece to piece, in driving order; the lanes belong
// to their pieces.
struct LanePath {
    std::vector<TrackLane*> lanes;
};
