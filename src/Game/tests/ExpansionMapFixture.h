#pragma once

// A small track map with expansion areas, laid out in code: the base loop
// (expansion 0) round a 7 x 5 grid with three split pieces, expansion 1
// from split A to split B with a split piece S of its own, and expansion 2
// from S to split C. Expansion 1's neighbours are the base area on both
// sides; expansion 2's are expansion 1 and the base area. The expansions'
// pieces are dirt pieces ("TRK_A_DIRT", whose clean form is "TRK_A"), each
// with a lane point in its middle and one at its exit, so that a piece's
// stretch of the expansion's path lies inside its own cell. Decorations
// stand in the areas (group = expansion index), and two name an expansion
// the map lacks.
//
//   z=4  o  o  o  B  o  o  o
//   z=3  o  .  .  1  .  d2 o
//   z=2  o  1  S  1  .  .  o
//   z=1  o  1  2  2  2  .  o
//   z=0  o  A  o  o  C  o  o
//        x=0                x=6
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Town/LanePoint.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/ISceneNode.h"

namespace expansionmapfixture {

using tessel::core::vector3df;

// The element templates the map uses (for LoadList of the element list).
constexpr const char* kTemplates =
    "name,type\n"
    "TRK_A,0\nTRK_A_DIRT,1\nRD_SPLIT_X,0\nDECO_TREE,4\n";

// The sides of a cell a lane crosses, as offsets from the cell's centre.
const vector3df kWest(-0.5f, 0, 0);
const vector3df kEast(0.5f, 0, 0);
const vector3df kSouth(0, 0, -0.5f);
const vector3df kNorth(0, 0, 0.5f);

// The anchor of an expansion's chain, driven from its entry.
constexpr uint32_t kChainStart = 8;

struct MapPiece {
    vector3df cell;
    vector3df in;
    vector3df out;
    uint32_t flags;
    int32_t expansion;
    const char* name;
};

struct MapDecoration {
    vector3df cell;
    int32_t expansion;
};

// The base loop clockwise from the corner at the origin, then the
// expansions' chains in driving order.
inline std::vector<MapPiece> Pieces()
{
    std::vector<MapPiece> pieces;
    auto loop = [&pieces](float x, float z, const vector3df& in, const vector3df& out, const char* name = "TRK_A") {
        const bool start = x == 6 && z == 2;
        pieces.push_back({{x, 0, z}, in, out, start ? TycoonObject::kFlagStart : 0u, 0, name});
    };
    loop(0, 0, kNorth, kEast);
    for (int x = 1; x <= 5; ++x) {
        loop(static_cast<float>(x), 0, kWest, kEast, x == 1 || x == 4 ? "RD_SPLIT_X" : "TRK_A");
    }
    loop(6, 0, kWest, kNorth);
    for (int z = 1; z <= 3; ++z) {
        loop(6, static_cast<float>(z), kSouth, kNorth);
    }
    loop(6, 4, kSouth, kWest);
    for (int x = 5; x >= 1; --x) {
        loop(static_cast<float>(x), 4, kEast, kWest, x == 3 ? "RD_SPLIT_X" : "TRK_A");
    }
    loop(0, 4, kEast, kSouth);
    for (int z = 3; z >= 1; --z) {
        loop(0, static_cast<float>(z), kNorth, kSouth);
    }
    // Expansion 1: A (1, 0) up to S, on to B (3, 4).
    pieces.push_back({{1, 0, 1}, kSouth, kNorth, kChainStart, 1, "TRK_A_DIRT"});
    pieces.push_back({{1, 0, 2}, kSouth, kEast, 0, 1, "TRK_A_DIRT"});
    pieces.push_back({{2, 0, 2}, kWest, kEast, 0, 1, "RD_SPLIT_X"});
    pieces.push_back({{3, 0, 2}, kWest, kNorth, 0, 1, "TRK_A_DIRT"});
    pieces.push_back({{3, 0, 3}, kSouth, kNorth, 0, 1, "TRK_A_DIRT"});
    // Expansion 2: S down and east to C (4, 0).
    pieces.push_back({{2, 0, 1}, kNorth, kEast, kChainStart, 2, "TRK_A_DIRT"});
    pieces.push_back({{3, 0, 1}, kWest, kEast, 0, 2, "TRK_A_DIRT"});
    pieces.push_back({{4, 0, 1}, kWest, kSouth, 0, 2, "TRK_A_DIRT"});
    return pieces;
}

// Expansion 1's decoration stands nearest its second piece, expansion 2's
// nearest its last; the last two name an expansion the map lacks.
inline std::vector<MapDecoration> Decorations()
{
    return {{{1, 0, 3}, 1}, {{5, 0, 3}, 2}, {{5, 0, 1}, 7}, {{4, 0, 3}, -1}};
}

// A scene node for an object: a box of one cell at the scale of the
// game's models (300 world units a cell), standing on the object's cell.
inline void AttachCellBox(TycoonObject& object, tessel::scene::ISceneNode& root)
{
    boost::intrusive_ptr<tessel::scene::CMesh> mesh = new tessel::scene::CMesh();
    mesh->setBoundingBox(tessel::core::aabbox3df(-0.5f, 0.0f, -0.5f, 0.5f, 0.1f, 0.5f));
    boost::intrusive_ptr<tessel::scene::ISceneNode> node =
        new tessel::scene::CMeshSceneNode(mesh.get(), -1, object.GetWorldPosition());
    node->setScale(vector3df(TycoonObject::kCellUnits));
    root.addChild(node.get());
    node->updateAbsolutePosition();
    object.SetSceneNode(node);
}

// What PlaceMap made, by expansion.
struct PlacedMap {
    // The pieces of expansions 1 and 2 in driving order.
    std::vector<TrackItem*> expansion1;
    std::vector<TrackItem*> expansion2;
    TrackItem* splitS = nullptr;
    std::vector<TycoonObject*> decorations;
};

// Files the map's objects with the object manager (its map kind set to a
// track map), each with a box under `root` when one is given.
inline PlacedMap PlaceMap(tessel::scene::ISceneNode* root)
{
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    objects->SetMapKind(TycoonObjectManager::MapKind::kTrack);
    PlacedMap placed;
    for (const MapPiece& p : Pieces()) {
        auto piece = std::make_unique<TrackItem>(p.cell, p.name, nullptr, p.flags);
        std::vector<PiecePathPoint> points;
        if (p.expansion > 0) {
            PiecePathPoint middle;
            PiecePathPoint exit;
            exit.position = p.out;
            points = {middle, exit};
        }
        piece->AddSegment(p.out, p.in, std::move(points));
        piece->SetTrackNumber(p.expansion);
        if (root != nullptr) {
            AttachCellBox(*piece, *root);
        }
        TrackItem* filed = objects->AddObject(std::move(piece))->AsTrackItem();
        if (p.expansion == 1) {
            placed.expansion1.push_back(filed);
            if (filed->IsSplit()) {
                placed.splitS = filed;
            }
        } else if (p.expansion == 2) {
            placed.expansion2.push_back(filed);
        }
    }
    for (const MapDecoration& d : Decorations()) {
        auto decoration = std::make_unique<TycoonObject>("DECO_TREE", d.cell, 0u);
        decoration->SetGroupId(d.expansion);
        if (root != nullptr) {
            AttachCellBox(*decoration, *root);
        }
        placed.decorations.push_back(objects->AddObject(std::move(decoration)));
    }
    return placed;
}

}  // namespace expansionmapfixture
