#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameUtils.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonMapManager.h"
#include "GameOptions/GameOptions.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"

// The town's character models and the paving vehicle that drives along an
// expansion under construction, with its effect, its two icons and the tar
// it lays behind it.

namespace gstycoonmodecharacters {

using GameUtils::SceneNodePtr;
using tessel::core::quaternion;
using tessel::core::vector3df;

constexpr const char* kHeroFile = "KORVALE_tycoon.bdae";
// The second villager's model stands in for the third villager too.
constexpr const char* kVillagerFiles[] = {"char_villager_01.bdae", "char_villager_02.bdae", "char_villager_02.bdae",
                                          "char_villager_03.bdae"};
constexpr const char* kPavingVehicleFile = "Tarla.bdae";
constexpr const char* kPavingEffectFile = "fx_tarla.bdae";
constexpr const char* kIconFile = "FX_RoadCompleted.bdae";
// The characters' models are authored a tile to a unit.
constexpr float kCharacterScale = 300.0f;
// Drawn after the vehicle it sits on, so its dust stays in front.
constexpr int kEffectLayer = -10;
constexpr float kQuarterTurn = 1.5707964f;

// The expansion states the vehicle shows itself in.
constexpr int32_t kStateAvailable = 1;
constexpr int32_t kStatePreviewed = 2;
constexpr int32_t kStateBuilding = 3;
constexpr int32_t kStateRushed = 4;
constexpr int32_t kStateBuilt = 5;

// The vehicle idles on clip 0 and paves on clip 1; its effect's clips are
// the other way round.
constexpr int kIdleClip = 0;
constexpr int kPavingClip = 1;

// With the animator the clips need; null when the file does not load.
SceneNodePtr Load(const char* file, tessel::scene::CSceneManager* sceneManager, bool scaled)
{
    SceneNodePtr node = GameUtils::LoadNamedScene(file, sceneManager);
    if (node && scaled) {
        node->setScale(vector3df(kCharacterScale, kCharacterScale, kCharacterScale));
    }
    return node;
}

void AddUnder(tessel::scene::ISceneNode* parent, const SceneNodePtr& child)
{
    if (parent != nullptr && child) {
        parent->addChild(child.get());
    }
}

void AddUnderAt(tessel::scene::ISceneNode* parent, const SceneNodePtr& child, const vector3df& position)
{
    if (parent != nullptr && child) {
        parent->addChild(child.get());
        child->setPosition(position);
    }
}

// The clip goes back to its start, so that the node shows its first pose
// when it appears again.
void HideStopped(const SceneNodePtr& node)
{
    if (!node) {
        return;
    }
    if (const auto animator = GameUtils::GetFirstAnimator(node)) {
        if (tessel::collada::ITimeline* timeline = animator->getTimeline().get()) {
            timeline->setCurrentTime(timeline->getCurrentClipStart());
        }
    }
    GameUtils::SetNodeVisible(node.get(), false, false);
}

void Show(const SceneNodePtr& node, bool visible)
{
    GameUtils::SetNodeVisible(node.get(), visible, false);
}

void Remove(const SceneNodePtr& node)
{
    GameUtils::RemoveNode(node.get());
}

// Selecting a clip restarts it, so a clip already playing is left running.
void PlayLooping(const SceneNodePtr& node, int clip)
{
    GameUtils::ChangeAnimationClip(node, clip, true);
}

}  // namespace gstycoonmodecharacters

void GS_TycoonMode::LoadTownCharacters()
{
    using namespace gstycoonmodecharacters;
    m_HeroModel = Load(kHeroFile, m_SceneManager, true);
    m_VillagerModels.clear();
    for (const char* file : kVillagerFiles) {
        m_VillagerModels.push_back(Load(file, m_SceneManager, true));
    }
    m_PavingVehicleModel = Load(kPavingVehicleFile, m_SceneManager, true);
    m_PavingEffectModel = Load(kPavingEffectFile, m_SceneManager, false);
    m_RushIconModel = Load(kIconFile, m_SceneManager, false);
    m_CompletedIconModel = Load(kIconFile, m_SceneManager, false);
}

void GS_TycoonMode::ReleaseTownCharacters()
{
    using namespace gstycoonmodecharacters;
    // A state released while its scene still shows them takes them along.
    DetachTownCharacters();
    m_HeroModel.reset();
    m_VillagerModels.clear();
    m_PavingVehicleModel.reset();
    m_PavingEffectModel.reset();
    m_RushIconModel.reset();
    m_CompletedIconModel.reset();
}

void GS_TycoonMode::AttachTownCharacters()
{
    using namespace gstycoonmodecharacters;
    tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode();
    AddUnder(root, m_HeroModel);
    for (const SceneNodePtr& villager : m_VillagerModels) {
        AddUnder(root, villager);
    }
    AddUnder(root, m_PavingVehicleModel);
    if (m_PavingVehicleModel) {
        GameUtils::SetAnimationClip(m_PavingVehicleModel, kIdleClip, true);
    }

    tessel::scene::ISceneNode* vehicle = m_PavingVehicleModel.get();
    AddUnderAt(vehicle, m_PavingEffectModel, vector3df());
    if (vehicle != nullptr && m_PavingEffectModel) {
        GameUtils::SetRenderingLayerRecursive(m_PavingEffectModel.get(), kEffectLayer);
        GameUtils::SetAnimationClip(m_PavingEffectModel, kPavingClip, true);
    }
    AddUnderAt(vehicle, m_CompletedIconModel, vector3df(0.0f, GameOptions::GetFloat("TY_EXP_completed_icon_y"), 0.0f));
    AddUnderAt(vehicle, m_RushIconModel, vector3df(0.0f, GameOptions::GetFloat("TY_EXP_rush_icon_y"), 0.0f));
    HideConstructionVisuals();
}

void GS_TycoonMode::DetachTownCharacters()
{
    using namespace gstycoonmodecharacters;
    DropTarStrip();
    Remove(m_HeroModel);
    for (const SceneNodePtr& villager : m_VillagerModels) {
        Remove(villager);
    }
    Remove(m_PavingVehicleModel);
    Remove(m_PavingEffectModel);
    Remove(m_RushIconModel);
    Remove(m_CompletedIconModel);
}

void GS_TycoonMode::HideConstructionVisuals()
{
    using namespace gstycoonmodecharacters;
    HideStopped(m_TarStripNode);
    HideStopped(m_HeroModel);
    for (const SceneNodePtr& villager : m_VillagerModels) {
        HideStopped(villager);
    }
    HideStopped(m_PavingVehicleModel);
    HideStopped(m_RushIconModel);
    HideStopped(m_CompletedIconModel);
    DropTarStrip();
}

bool GS_TycoonMode::GetPavingVehiclePosition(tessel::core::vector3df& position) const
{
    if (!m_PavingVehicleModel || !m_PavingVehicleModel->isVisible()) {
        return false;
    }
    position = m_PavingVehicleModel->getPosition();
    return true;
}

float GS_TycoonMode::GetTarTarget(int32_t expansion, float progress) const
{
    using namespace gstycoonmodecharacters;
    if (expansion < 0 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        return -1.0f;
    }
    const ExpansionRecord& record = m_Expansions[static_cast<size_t>(expansion)];
    switch (record.State) {
    case kStateBuilding:
    case kStateRushed:
        // The tar reaches the start of the piece the vehicle is on, so the
        // vehicle always drives ahead of a finished stretch.
        return record.Path.GetPieceParam(record.Path.GetPieceIndexAt(progress));
    case kStateBuilt:
        return 1.0f;
    default:
        return -1.0f;
    }
}

void GS_TycoonMode::UpdateConstructionVisuals(int32_t expansion, float progress, bool showRush)
{
    using namespace gstycoonmodecharacters;
    if (expansion < 0 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        return;
    }
    const ExpansionRecord& record = m_Expansions[static_cast<size_t>(expansion)];
    const int32_t state = record.State;
    if (state < kStateAvailable || state > kStateBuilt) {
        return;
    }
    quaternion quarter;
    quarter.fromAngleAxis(kQuarterTurn, vector3df(0.0f, 1.0f, 0.0f));
    const vector3df position = record.Path.GetPointAt(progress);
    const quaternion heading = record.Path.GetRotationAt(progress) * quarter;
    // The icons ride on the vehicle but turn on their own in world space.
    const quaternion spin = m_PavingSpin.GetRotation(GetTimeInState(), heading);

    if (m_PavingVehicleModel) {
        m_PavingVehicleModel->setPosition(position);
        m_PavingVehicleModel->setRotation(heading);
        Show(m_PavingVehicleModel, true);
    }
    const bool paving = state == kStateBuilding || state == kStateRushed;
    PlayLooping(m_PavingVehicleModel, paving ? kPavingClip : kIdleClip);
    PlayLooping(m_PavingEffectModel, paving ? kIdleClip : kPavingClip);

    const bool rushShown = state == kStateBuilding && showRush;
    if (m_RushIconModel && state == kStateBuilding) {
        m_RushIconModel->setRotation(spin);
    }
    Show(m_RushIconModel, rushShown);
    if (m_CompletedIconModel && state == kStateBuilt) {
        m_CompletedIconModel->setRotation(spin);
    }
    Show(m_CompletedIconModel, state == kStateBuilt);

    const float target = GetTarTarget(expansion, progress);
    if (target >= 0.0f) {
        UpdateTarStrip(expansion, target, progress);
    }
}
