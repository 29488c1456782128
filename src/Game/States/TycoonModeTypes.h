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

// Instances of one ".bdae" model, lent out and taken back.
struct ModelPool {
    std::string fileName;
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> free;
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> lent;
};

// A 3D status marker over a town object.
struct ObjectMarker {
    TycoonObject* object = nullptr;
    int32_t type = 0;
    boost::intrusive_ptr<tessel::scene::ISceneNode> node;
};

// One expansion area of the map; index 0 is the base area.
struct ExpansionRecord {
    int32_t state = 0;
    double startTime = 0.0;
    double endTime = 0.0;
    tessel::core::vector3df IconPosition;
    tessel::core::vector3df centre;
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
