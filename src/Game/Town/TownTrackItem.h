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

protected:
    void ComputeBounds() override { SetFootprint({2, 0, 2}); }

private:
    std::vector<Entrance> m_entrances;
};
