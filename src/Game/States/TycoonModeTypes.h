#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Town/GuidePath.h"
#include "Game/Town/TownRoadGraph.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/SColor.h"

class TycoonObject;
namespace tessel::scene {
class ISceneNode;
}

// The builder's own records: markers, expansion areas, strips and spins.

// A 3D status marker over a town object; a slot of type 0 is free and is
// used again before the table grows.
struct ObjectMarker {
    // 0 free, 1 lock, 2 wrench, 3 coins ready, 4 coins full, 5 coin burst
    // starting, 6 coin burst running, 7 empty slot.
    int32_t Type = 0;
    // The marker's model, a child of the object's node.
    boost::intrusive_ptr<tessel::scene::ISceneNode> Node;
    // Radians, and radians per second of spin.
    float Phase = 0.0f;
    float Speed = 0.0f;
    // Relative to the object's node.
    tessel::core::vector3df BasePosition;
    // Not owned: the object manager's.
    TycoonObject* Object = nullptr;
};

// A vertex of the builder's strips (the guides and the tar): position,
// texture coordinate and colour, interleaved in 24 bytes.
struct GuideVertex {
    tessel::core::vector3df Pos;
    tessel::core::vector2df TCoords;
    tessel::video::SColor Color;
};
static_assert(sizeof(GuideVertex) == 24, "the strips' vertex streams read 24-byte vertices");

// The map's track as the builder sees it: junctions at the split pieces,
// segments (roads) between them, and the pieces of every expansion.
using TrackNetwork = TownRoadGraph;
using TrackSegment = TownRoad;
using TrackJunction = TownRoadJunction;
// A run of pieces strung into one curve: an expansion's pieces or the
// closed circuit.
using TrackPath = GuidePath;

// One expansion area of the map; index 0 is the base area.
struct ExpansionRecord {
    // 0 locked, 1 available, 2 previewed (its unlock popup open; saved as
    // 1), 3 under construction, 4 rushed, 5 built and waiting for a tap,
    // 6 revealing (flash rising), 7 revealed (flash falling), 8 complete,
    // 9 the base area.
    int32_t State = 0;
    // Wall-clock seconds.
    double StartTime = 0.0;
    double EndTime = 0.0;
    // The union of its pieces' and decorations' world boxes.
    tessel::core::aabbox3df Bounds;
    // The map's objects standing in the area; not owned (the object
    // manager's), with the index in the area's piece list of the piece
    // nearest to each (-1 when the area has no piece).
    std::vector<TycoonObject*> Decorations;
    std::vector<int32_t> DecorationPieces;
    // The area's pieces in order.
    TrackPath Path;
    // The guide strip that marks an area open to unlock.
    std::vector<GuideVertex> GuideVertices;
    std::vector<uint16_t> GuideIndices;
    boost::intrusive_ptr<tessel::scene::ISceneNode> GuideNode;
    bool GuideFull = false;
    // Both at the area's first piece: where the camera goes for it.
    tessel::core::vector3df IconPosition;
    tessel::core::vector3df IconPosition2;
};

// A slow spin about the vertical axis with a random phase and speed: the
// route-switch icons and the paving vehicle's icons turn by it.
class RandomSpin {
public:
    // Phase 2 pi x (a draw mod 101) / 100 radians, speed 1 + (a draw mod
    // 101) / 100 radians per second.
    RandomSpin();
    RandomSpin(float phase, float speed) : Phase(phase), Speed(speed) {}
    // The turn (Phase + Speed x t) modulo 2 pi about +y, normalised. The
    // time is a double: wall-clock seconds are too large for a float to
    // resolve a turn.
    tessel::core::quaternion GetRotation(double t) const;
    // The spin seen from a parent turned by `parent`: the inverse of
    // `parent` times the spin, so that a child node turns in world space as
    // the spin does.
    tessel::core::quaternion GetRotation(double t, const tessel::core::quaternion& parent) const;

    float Phase = 0.0f;
    float Speed = 0.0f;
};

// A walking villager of the town.
struct Villager {
    boost::intrusive_ptr<tessel::scene::ISceneNode> node;
    tessel::core::vector3df position;
    float heading = 0.0f;
};

// Animations of the replace effect's model that share a name prefix.
struct AnimationSet {
    static constexpr int32_t kMaxAnimations = 8;
    int32_t count = 0;
    int32_t indices[kMaxAnimations] = {};
};
