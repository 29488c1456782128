#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/Town/TycoonObject.h"

// A road piece of the town (a template named "RD_TOWN..."): it always
// covers 2 by 2 cells, whatever its model says.
class TownTrackItem : public TycoonObject {
public:
    TownTrackItem(const tessel::core::vector3df& gridPosition, std::string templateName,
                  tessel::scene::CSceneManager* sceneManager, uint32_t flags);

    TownTrackItem* AsTownTrackItem() override { return this; }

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

    // A building's entrance over this road piece: the building, the world
    // point of this entrance and of its other one, the road piece under the
    // other one, and whether this is the building's left entrance. Town
    // traffic drives by them to the buildings.
    struct Entrance {
        Building* building = nullptr;
        tessel::core::vector3df point;
        tessel::core::vector3df otherPoint;
        TownTrackItem* otherRoad = nullptr;
        bool left = false;
    };
    void AddEntrance(const Entrance& entrance) { m_entrances.push_back(entrance); }
    // Removes the first record of `building`; false when there is none.
    bool RemoveEntrance(const Building* building);
    const std::vector<Entrance>& GetEntrances() const { return m_entrances; }
    // Another road piece is going: the links to it and the entrance records
    // whose other entrance stands over it are dropped.
    void ForgetRoad(const TownTrackItem* road);

protected:
    void ComputeBounds() override { SetFootprint({2, 0, 2}); }

private:
    std::vector<RoadLanePoint> m_lanePoints;
    std::vector<Entrance> m_entrances;
};
