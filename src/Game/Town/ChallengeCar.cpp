/*
 * Builds a display stand with a vehicle model on it. The constructor loads both models, hangs the
 * vehicle under the stand node and then computes bounds and placement; the destructor detaches the
 * vehicle again. Stand picks the node that both the attachment and the view point use.
 */
#include "Game/Town/ChallengeCar.h"

#include <utility>

#include "Core/GameUtils.h"
#include "tessel/core/quaternion.h"
#include "tessel/scene/ISceneNode.h"

namespace {

std::string FileName(const std::string& model)
{
    constexpr const char* kSuffix = ".bdae";
    // The length is tested first because it is unsigned: for a name of 3 characters, size - 5
    // would wrap. "car" becomes "car.bdae", and "car.bdae" stays as it is.
    const bool named = model.size() >= 5 && model.compare(model.size() - 5, 5, kSuffix) == 0;
    return named ? model : model + kSuffix;
}

}  // namespace

ChallengeCar::ChallengeCar(const tessel::core::vector3df& gridPosition, std::string vehicleModelName,
                           tessel::scene::CSceneManager* sceneManager)
{
    // The default base: a challenger is no built object the profile counts.
    SetTemplateName(std::move(vehicleModelName));
    SetPosition(gridPosition);
    if (sceneManager != nullptr) {
        SetSceneNode(GameUtils::LoadNamedScene(kBuildingModel, sceneManager));
        // The parameter was moved from above, so the name is read back from the object.
        if (!GetTemplateName().empty()) {
            m_vehicleNode = GameUtils::LoadNamedScene(FileName(GetTemplateName()).c_str(), sceneManager);
        }
    }
    if (m_vehicleNode) {
        m_vehicleNode->setScale(tessel::core::vector3df(kVehicleScale, kVehicleScale, kVehicleScale));
        // Half a turn about y: the vehicle faces out of the stand.
        m_vehicleNode->setRotation(m_vehicleNode->getRotation() * tessel::core::quaternion(0.0f, -1.0f, 0.0f, 0.0f));
        if (tessel::scene::ISceneNode* stand = Stand()) {
            stand->addChild(m_vehicleNode.get());
        }
    }
    ChallengeCar::ComputeBounds();
    AddFlags(kFlagLoaded);
    SetNodeOffset(tessel::core::vector3df(0.0f, kNodeLift, 0.0f));
    ResetPlacement();
}

ChallengeCar::~ChallengeCar()
{
    if (m_vehicleNode && m_vehicleNode->getParent() != nullptr) {
        m_vehicleNode->remove();
    }
}

tessel::scene::ISceneNode* ChallengeCar::Stand() const
{
    if (!m_SceneNode) {
        return nullptr;
    }
    if (tessel::scene::ISceneNode* stand = m_SceneNode->getSceneNodeFromName(kStandNode).get()) {
        return stand;
    }
    // A model without the named node carries the vehicle at its root.
    return m_SceneNode.get();
}

tessel::core::vector3df ChallengeCar::GetViewPoint() const
{
    const tessel::core::vector3df above(0.0f, kViewHeight, 0.0f);
    // A stand is found only when the scene node exists, so m_SceneNode needs no test of its own
    // below.
    tessel::scene::ISceneNode* stand = Stand();
    if (stand == nullptr) {
        return GetWorldPosition() + above;
    }
    // The frame's transforms may not have run since the object moved.
    m_SceneNode->updateAbsolutePositionRecursive(true, true);
    return stand->getAbsolutePosition() + above;
}
