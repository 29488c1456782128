#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/Town/TrackItem.h"

// A road piece of the town (a template named "RD_TOWN..."): it always
// covers 2 by 2 cells, whatever its model says. Of a track piece it keeps
// the decorations and one segment that only follows its turn and place: it
// has no trigger points and no path, so the race and the track lists never
// take it for one of theirs (it is no `AsTrackItem`).
class TownTrackItem : public TrackItem {
public:
    TownTrackItem(const tessel::core::vector3df& gridPosition, std::string templateName,
                  tessel::scene::CSceneManager* sceneManager, uint32_t flags);

    TrackItem* AsTrackItem() override { return nullptr; }
    TownTrackItem* AsTownTrackItem() override { return this; }
    // Nothing to read or sample: the lane points stand for them.
    void BuildSegments() override {}
    void SamplePathFromClip(const std::string& /*clip*/) override {}
    void CopyPathFromSegment() override {}

    // Connection points: the model's nodes "P1", "P2", ... (numbered without
    // a gap), through which the piece meets its neighbouring road pieces.
    struct RoadLanePoint {
        // World units.
        tessel::core::vector3df worldPosition;
        // The node's place in the unturned model, in tiles.
        tessel::core::vector3df localPosition;
        tessel::core::vector3df spare;
        // The road piece reached through this point; null while unlinked.
        TownTrackItem* link = nullptr;
    };
    std::vector<RoadLanePoint>& GetLanePoints() { return m_lanePoints; }
    const std::vector<RoadLanePoint>& GetLanePoints() const { return m_lanePoints; }
    // A point at `localPosition` (tiles, unturned model) added by hand, as a
    // model's "P" node adds one.
    void AddLanePoint(const tessel::core::vector3df& localPosition);
    void CollectLanePoints();
    // The world positions after a turn or a move.
    void UpdateLanePoints();
    // Links the points of both pieces that coincide exactly, both ways.
    void LinkWith(TownTrackItem* other);
    // The points turn with the piece.
    void Rotate() override;

    // A link through a building to another road piece, added by the object
    // manager for each of a building's two entrances: the building, the
    // world point of this entrance and of the other one, the road piece
    // under the other one, and the side the building's animation takes
    // (set on one of the pair, clear on the other). Town traffic drives
    // through buildings by them.
    struct ExtraRoadLink {
        Building* building = nullptr;
        tessel::core::vector3df ownPoint;
        tessel::core::vector3df farPoint;
        TownTrackItem* farPiece = nullptr;
        uint8_t enabled = 0;
        uint8_t direction = 0;
    };
    void AddExtraLink(Building* building, const tessel::core::vector3df& ownPoint,
                      const tessel::core::vector3df& farPoint, TownTrackItem* farPiece, uint8_t direction);
    bool HasExtraLinks() const { return !m_extraLinks.empty(); }
    const std::vector<ExtraRoadLink>& GetExtraLinks() const { return m_extraLinks; }
    // Removes the first link through `building`; false when there is none.
    bool RemoveEntrance(const Building* building);
    // Another road piece is going: the lane links to it and the extra links
    // that come out over it are dropped.
    void ForgetRoad(const TownTrackItem* road);

    // The names the builder and the object manager knew these by.
    using Entrance = ExtraRoadLink;
    const std::vector<Entrance>& GetEntrances() const { return GetExtraLinks(); }

    // The road pieces from this one to `destination`, both included, in
    // travel order, over the lane links: an A* search on the pieces' world
    // positions (steps by straight distance, the estimate by distance along
    // x plus along z). Empty when the destination cannot be reached.
    void GeneratePath(TownTrackItem* destination, std::vector<TownTrackItem*>& path);

    // A move (a drag, an undo) carries the lane points along, as a turn
    // does, so that links and vehicles compare the places the piece holds.
    void UpdatePosition() override;

protected:
    void ComputeBounds() override { SetFootprint({2, 0, 2}); }

private:
    // Where the search measures from: the scene node's place, or the grid
    // place for a piece without a model.
    tessel::core::vector3df SearchPosition() const;

    std::vector<RoadLanePoint> m_lanePoints;
    std::vector<ExtraRoadLink> m_extraLinks;
};
