#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/vector3d.h"

class TycoonObject;
namespace tessel::scene {
class ISceneNode;
}

// Members of the builder whose behaviour comes later: each type holds the
// least the builder's lifecycle needs to construct, keep and clear it, and
// moves to a file of its own when its behaviour lands.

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

// One expansion area of the map; index 0 is the base area.
struct ExpansionRecord {
    int32_t state = 0;
    double startTime = 0.0;
    double endTime = 0.0;
    tessel::core::vector3df IconPosition;
    tessel::core::vector3df centre;
    // The area's town objects; not owned (the object manager's).
    std::vector<TycoonObject*> Decorations;
};

// Junctions, segments and per-expansion piece lists of the loaded map.
struct TrackNetwork {
    struct Junction {
        TycoonObject* switchPiece = nullptr;
        std::vector<int32_t> incoming;
        std::vector<int32_t> outgoing;
    };
    struct Segment {
        int32_t expansion = 0;
        std::vector<TycoonObject*> pieces;
        int32_t startJunction = -1;
        int32_t endJunction = -1;
    };
    std::vector<Junction> junctions;
    std::vector<Segment> segments;
    std::vector<std::vector<TycoonObject*>> expansionPieces;
};

// A slow spin of a route-switch icon.
struct RandomSpin {
    float angle = 0.0f;
    float speed = 0.0f;
};

// A path through track pieces, open or closed.
struct TrackPath {
    struct Point {
        tessel::core::vector3df position;
        float length = 0.0f;
        int32_t piece = 0;
    };
    std::vector<Point> points;
    bool closed = false;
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
