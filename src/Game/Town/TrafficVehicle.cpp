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

namespace {

// How far a lane point may lie off the heading and still count as ahead: the
// cosine of the cone's half-angle.
constexpr float kAheadCone = 0.8f;

}  // namespace

void TownNPCCar::PlaceAtPieceFacing(TownTrackItem* piece)
{
    m_road = piece;
    m_previousRoad = piece;
    m_nextRoad = piece;
    if (piece == nullptr) {
        return;
    }
    const tessel::core::vector3df from = GetSceneNode() != nullptr ? getPosition() : GetWorldPosition();
    for (const TownTrackItem::RoadLanePoint& point : piece->GetLanePoints()) {
        tessel::core::vector3df toPoint = point.worldPosition - from;
        if (toPoint.getLengthSQ() <= 0.0f || toPoint.normalize().dotProduct(m_heading) <= kAheadCone) {
            continue;
        }
        if (point.link != nullptr) {
            m_nextRoad = point.link;
        }
        break;
    }
    tessel::core::vector3df toNext = m_nextRoad->GetWorldPosition() - piece->GetWorldPosition();
    toNext.Y = 0.0f;
    if (toNext.getLengthSQ() > 0.0f) {
        m_heading = toNext.normalize();
    }
}

void TownNPCCar::Interact()
{
    ++m_interactions;
    ZKLegacy::Api::debug_out("TownNPCCar::Interact %s", m_name.c_str());
}
