#include "Game/Town/TrafficVehicle.h"

#include "Game/Town/TownTrackItem.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/ISceneNode.h"

TownNPCCar::TownNPCCar(std::string name) : m_modelName(std::move(name)) {}

TownNPCCar::TownNPCCar(const boost::intrusive_ptr<tessel::scene::ISceneNode>& modelNode, std::string modelName)
    : m_modelName(std::move(modelName))
{
    SetTemplateName(m_modelName);
    SetSceneNode(modelNode);
}

TownNPCCar::TownNPCCar(std::string name, tessel::scene::CSceneManager* sceneManager)
    : TownNPCCar(boost::intrusive_ptr<tessel::scene::ISceneNode>(), std::move(name))
{
    LoadModel(sceneManager);
    ResetPlacement();
}

TownNPCCar::~TownNPCCar() = default;

void TownNPCCar::Update(int64_t /*milliseconds*/) {}

void TownNPCCar::Update(int64_t milliseconds, int32_t index)
{
    m_index = index;
    Update(milliseconds);
}

void TownNPCCar::ReportBubble(int32_t /*index*/) {}

void TownNPCCar::OnTapped(int32_t /*index*/)
{
    ++m_interactions;
}

void TownNPCCar::OnGotoConfirmed() {}

void TownNPCCar::ResetActivity()
{
    m_activity.clear();
    m_savedActivity.clear();
    m_destinationName.clear();
}

bool TownNPCCar::StartSpecialAction(int64_t /*nowMilliseconds*/)
{
    return m_activity.empty();
}

void TownNPCCar::PlaceOnPiece(TownTrackItem* piece)
{
    currentTrackItem = piece;
    m_previousTrackItem = piece;
    m_nextTrackItem = piece;
    if (piece == nullptr) {
        return;
    }
    SetGridPosition(piece->GetPosition());
    UpdatePosition();
}

namespace {

// How far a lane point may lie off the heading and still count as ahead: the
// cosine of the cone's half-angle.
constexpr float kAheadCone = 0.8f;

}  // namespace

void TownNPCCar::PlaceAtPieceFacing(TownTrackItem* piece)
{
    currentTrackItem = piece;
    m_previousTrackItem = piece;
    m_nextTrackItem = piece;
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
            m_nextTrackItem = point.link;
        }
        break;
    }
    tessel::core::vector3df toNext = m_nextTrackItem->GetWorldPosition() - piece->GetWorldPosition();
    toNext.Y = 0.0f;
    if (toNext.getLengthSQ() > 0.0f) {
        m_heading = toNext.normalize();
    }
}

void TownNPCCar::SetDestination(TownTrackItem* piece)
{
    m_TrackDestination = piece;
    m_Path.clear();
}

void TownNPCCar::SetDestinationBuilding(TycoonObject* /*building*/) {}

TownTrackItem* TownNPCCar::GetNextTrackInPath()
{
    return nullptr;
}

void TownNPCCar::ApplyScale(bool /*inTown*/) {}

void TownNPCCar::PlayAnimation(const std::string& name, bool /*loop*/)
{
    m_currentAnimation = name;
}

void TownNPCCar::Interact()
{
    OnTapped(m_index);
}
