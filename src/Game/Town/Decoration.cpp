#include "Game/Town/Decoration.h"

#include <memory>
#include <utility>

#include "Game/GameData/DataManager.h"
#include "Game/Racing/PickUpManager.h"
#include "Game/Racing/TrackPickUp.h"
#include "Game/Town/TownRecordStream.h"
#include "tessel/scene/ISceneNode.h"

Decoration::Decoration(const tessel::core::vector3df& gridPosition, std::string templateName,
                       tessel::scene::CSceneManager* sceneManager)
    : TycoonObject(std::move(templateName), gridPosition, 0)
{
    LoadModel(sceneManager);
    // Decorations stand still whatever motion their file carries.
    if (m_SceneNode) {
        m_SceneNode->removeAnimators();
    }
    ComputeBounds();
    AddFlags(kFlagLoaded);
    m_starPosition = GetWorldPosition();
    SetNodeOffset(tessel::core::vector3df(0.0f, kNodeLift, 0.0f));
    ResetPlacement();
    m_starTimer = DataManager::GetWallClock();
}

Decoration::~Decoration()
{
    if (m_star != nullptr) {
        PickUpManager::GetInstance()->RemovePickUp(m_star);
    }
}

void Decoration::Serialize(sociallib::CMemoryStream& stream) const
{
    TycoonObject::Serialize(stream);
    townrecord::WriteI64(stream, m_starTimer == 0 ? 1 : m_starTimer);
}

void Decoration::Deserialize(sociallib::CMemoryStream& stream)
{
    m_starTimer = townrecord::ReadI64(stream);
}

void Decoration::UpdateConstruction()
{
    TycoonObject::UpdateConstruction();
    UpdateStar();
}

namespace {

// Whether the manager still keeps `star`: a manager made anew (a new game)
// has forgotten the stars of the old one.
bool Keeps(const PickUpManager& pickUps, const TrackPickUp* star)
{
    for (const std::unique_ptr<TrackPickUp>& kept : pickUps.GetStars()) {
        if (kept.get() == star) {
            return true;
        }
    }
    return false;
}

}  // namespace

void Decoration::UpdateStar()
{
    PickUpManager* pickUps = PickUpManager::GetInstance();
    if (m_star != nullptr && !Keeps(*pickUps, m_star)) {
        m_star = nullptr;
    }
    if (m_star != nullptr && m_star->IsCollected() && pickUps->RemovePickUp(m_star)) {
        m_star = nullptr;
    }
    // The timer is 0 while a star is out, so a second one never joins it.
    if (m_starTimer != 0 && !IsSlot() && DataManager::GetWallClock() >= m_starTimer + kStarDelay) {
        m_star = pickUps->SpawnStar(&m_starTimer, m_starPosition);
    }
}
