#pragma once

#include <cstdint>
#include <vector>

#include "Game/Town/LanePoint.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

class TrackItem;

// One end of a track piece's segment: where it lies from the piece (tiles,
// turned with the piece), which way it faces, and the connector of another
// piece it is joined to.
struct PieceConnector {
    // Status marks for the editors and the race set-up.
    static constexpr uint8_t kStatusNone = 0;
    static constexpr uint8_t kStatusOpenStart = 1;
    static constexpr uint8_t kStatusAgainstOrientation = 2;
    static constexpr uint8_t kStatusSidePathStart = 4;

    tessel::core::vector3df position;
    TrackItem* owner = nullptr;
    // The connector at the other end of the same segment.
    PieceConnector* twin = nullptr;
    // None while the connector is open.
    PieceConnector* link = nullptr;
    // 1 when a vehicle leaves the segment here.
    uint8_t exit = 0;
    uint8_t reserved = 0;
    // A quarter turn of the piece turns the connector by 90 / this degrees.
    uint8_t quarterTurnDivisor = 1;
    // The outward direction: 0 -x, 1 -z, 2 +x, 3 +z; turned with the piece.
    uint8_t direction = 0;
    uint8_t status = kStatusNone;
    // How many segments meet at this connector; above 1 is a fork.
    int8_t connectionCount = 1;

    // The owner's world position plus the connector's position, in world
    // units.
    tessel::core::vector3df GetWorldPosition() const;
    tessel::core::vector3df GetDirectionVector() const;
    // The index whose vector matches `v` within 0.000001 on every component;
    // 0 when none does.
    static uint8_t DirectionIndexFromVector(const tessel::core::vector3df& v);
};

// One pass of a vehicle across a track piece: its points from the start
// connector to the end connector.
struct PieceSegment {
    TrackItem* owner = nullptr;
    PieceConnector endConnector;
    PieceConnector startConnector;
    // In the piece's own frame (unturned), in tiles.
    std::vector<PiecePathPoint> points;
    // The piece node's rotation and the piece's map position, kept up with
    // every move and turn.
    tessel::core::quaternion rotation;
    tessel::core::vector3df position;
    // Forward at the last point, in the piece's own frame.
    tessel::core::vector3df endDirection;

    // 0 the end connector, 1 the start connector, else none.
    PieceConnector* GetConnector(int32_t index);
    bool HasConnector(const PieceConnector* connector) const
    {
        return connector == &endConnector || connector == &startConnector;
    }
    // Exactly one of the two connectors is the exit.
    bool IsOriented() const { return (endConnector.exit != 0) != (startConnector.exit != 0); }
    // None while the segment is not oriented.
    PieceConnector* GetExitConnector();
    PieceConnector* GetEntryConnector();
    const PieceConnector* GetExitConnector() const;
    const PieceConnector* GetEntryConnector() const;
    // The owners of the connectors linked to the exit and to the entry.
    TrackItem* GetNextPiece() const;
    TrackItem* GetPreviousPiece() const;
    // Driven from its end to its start.
    bool IsReversed() const { return startConnector.exit != 0; }
    void MarkTwinExit(PieceConnector* connector);
};

// Segments followed from piece to piece, in driving order; the segments
// belong to their pieces.
struct LanePath {
    std::vector<PieceSegment*> lanes;
};
