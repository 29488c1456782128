#include "Game/Town/TrafficVehicle.h"

#include "Game/Town/TownTrackItem.h"
#include "ZKLegacy/Commons.h"

TownNPCCar::TownNPCCar(std::string name, tessel::scene::CSceneManager* sceneManager)
    : TycoonObject(name, tessel::core::vector3df(), 0), m_name(std::move(name))
{
    LoadModel(sceneManager);
    ResetPlacement();
}

void TownNPCCar::PlaceOnRoad(TownTrackItem* road)
{
    m_road = road;
    if (road == nullptr) {
        return;
    }
    SetGridPosition(road->GetPosition());
    UpdatePosition();
}

void TownNPCCar::Interact()
{
    ++m_interactions;
    ZKLegacy::Api::debug_out("TownNPCCar::Interact %s", m_name.c_str());
}
