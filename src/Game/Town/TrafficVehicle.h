#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "Game/Town/TycoonObject.h"

// A town traffic vehicle: it drives the town's roads and visits the
// buildings the badges send it to.
class TownNPCCar : public TycoonObject {
public:
    explicit TownNPCCar(std::string name = std::string()) : m_name(std::move(name)) {}
    // Its appearance is the model named like the vehicle ("<name>.bdae");
    // none without a scene manager or without the file.
    TownNPCCar(std::string name, tessel::scene::CSceneManager* sceneManager);

    const std::string& GetName() const { return m_name; }
    // A vehicle earns nothing.
    bool HasCoinsToCollect() override { return false; }
    // The frame's step, `elapsed` milliseconds on; `index` is the
    // vehicle's place in name order.
    void Update(int64_t /*elapsed*/, int32_t index) { m_index = index; }
    int32_t GetIndex() const { return m_index; }

    // The building it drives to.
    const std::string& GetDestinationName() const { return m_destinationName; }
    void SetDestinationName(const std::string& name) { m_destinationName = name; }

    // Stands on the road piece (null: nowhere) and starts its path there.
    void PlaceOnRoad(TownTrackItem* road);
    TownTrackItem* GetRoad() const { return m_road; }
    // Comes out onto `piece` (a building's far side) driving along its
    // heading: the next piece is the link of the piece's first lane point
    // that lies ahead of the vehicle, within the heading's cone. With no
    // linked lane point ahead the vehicle keeps this piece as its next one
    // and its heading, so that it never drives toward a piece that is not
    // a road.
    void PlaceAtPieceFacing(TownTrackItem* piece);
    TownTrackItem* GetNextRoad() const { return m_nextRoad; }
    TownTrackItem* GetPreviousRoad() const { return m_previousRoad; }
    // A unit vector in the ground plane.
    const tessel::core::vector3df& GetHeading() const { return m_heading; }
    void SetHeading(const tessel::core::vector3df& heading) { m_heading = heading; }
    // The player tapped it. Until the vehicle reacts, the tap is counted
    // and traced.
    void Interact();
    int32_t GetInteractionCount() const { return m_interactions; }

private:
    std::string m_name;
    std::string m_destinationName;
    int32_t m_index = -1;
    TownTrackItem* m_road = nullptr;
    TownTrackItem* m_nextRoad = nullptr;
    TownTrackItem* m_previousRoad = nullptr;
    tessel::core::vector3df m_heading{0, 0, 1};
    int32_t m_interactions = 0;
};

using TrafficVehicle = TownNPCCar;
