#include "Game/Town/TownPickUp.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "Core/GameRandom.h"
#include "Core/GameUtils.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Scene/SceneUtils.h"
#include "Game/States/GS_StateBase.h"
#include "Game/Town/TycoonBloomEffect.h"
#include "Modules/FlyingText/FlyingText.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector4d.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/scene/SceneGraphLock.h"

namespace townpickup {

using tessel::core::vector3df;

// The clips the model carries: a landing bounce picked at random, the
// spin in the air, and the flight off the screen.
constexpr const char* kIdleClip = "coin_idle";
constexpr const char* kLandingClipFormat = "coin_ani_%02d";
constexpr int32_t kLandingClipCount = 4;
constexpr const char* kPickUpClip = "coin_pick_up";
constexpr const char* kCollectSound = "ev_sfx_collect_coin";

// Elapsed milliseconds to step units.
constexpr float kStepsPerMillisecond = 250.0f * 0.001f;
// The speed a coin is thrown out with and flies away with.
constexpr float kLaunchSpeed = 25.0f;
// How far out, and how far down, the point the coin is thrown away from
// lies: it leaves upwards and outwards from the building.
constexpr float kLaunchReach = 150.0f;
constexpr int32_t kLaunchDropLeast = 400;
constexpr int32_t kLaunchDropSpread = 400;
constexpr float kGravity = -0.25f;
constexpr float kSpinFactor = 0.2f;
constexpr int32_t kLifetimeLeast = 10000;
constexpr int32_t kLifetimeSpread = 1000;
constexpr int32_t kSpinSpeedLeast = 8;
constexpr int32_t kSpinSpeedSpread = 8;
// The menu design space the screen is laid out in; only its top edge
// matters here.
constexpr float kDesignHeight = 640.0f;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

int32_t Draw(int32_t spread)
{
    return GameRandom::Next() % spread;
}

// The first mesh node of the subtree, depth first; none for a model without
// one.
tessel::scene::ISceneNode* FirstMeshNode(tessel::scene::ISceneNode* node)
{
    if (node == nullptr) {
        return nullptr;
    }
    const tessel::scene::SSceneGraphReadLock lock;
    if (SceneUtils::IsMeshNode(node) || SceneUtils::IsSkinnedMeshNode(node)) {
        return node;
    }
    for (tessel::scene::ISceneNode& child : node->getChildren()) {
        if (tessel::scene::ISceneNode* found = FirstMeshNode(&child)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace townpickup

TownPickUp::TownPickUp(const tessel::core::vector3df& gridPosition, std::string templateName, float launchAngle,
                       int32_t amount, tessel::scene::CSceneManager* sceneManager)
    : TycoonObject(std::move(templateName), gridPosition, 0),
      m_sceneManager(sceneManager),
      m_launchAngle(launchAngle),
      m_amount(amount)
{
    using namespace townpickup;
    if (sceneManager != nullptr && !GetTemplateName().empty()) {
        // Built with the file's animator, which holds every clip of the coin.
        SetSceneNode(GameUtils::LoadNamedScene((GetTemplateName() + ".bdae").c_str(), sceneManager));
    }
    // Coins glow while they fly out and lie; the glow ends when they fly
    // away or go.
    TycoonBloomEffect::AddGlowObject(this);
    if (m_SceneNode) {
        m_animator = GameUtils::GetFirstAnimator(m_SceneNode);
        m_SceneNode->removeAnimators();
        if (m_animator) {
            m_SceneNode->addAnimator(m_animator.get());
        }
    }
    PlayClip(kIdleClip, false);

    m_groundPoint = GetWorldPosition();
    SetNodeOffset(vector3df(0.0f, 4.0f, 0.0f));
    m_spawnTime = DataManager::GetWallClockMs();
    ResetPlacement();
    if (m_SceneNode) {
        m_SceneNode->setScale(vector3df(kScale, kScale, kScale));
    }

    m_spinAngle = Draw(360);
    m_lifetime = Draw(kLifetimeSpread) + kLifetimeLeast;
    m_spinSpeed = Draw(kSpinSpeedSpread) + kSpinSpeedLeast;

    // Thrown away from a point out and below the building, turned by the
    // launch angle about the building's vertical.
    const auto drop = static_cast<float>(Draw(kLaunchDropSpread) + kLaunchDropLeast);
    const float angle = launchAngle * kDegreesToRadians;
    const vector3df offset(kLaunchReach, -drop, 0.0f);
    const vector3df turned(offset.X * std::cos(angle) - offset.Z * std::sin(angle), offset.Y,
                           offset.X * std::sin(angle) + offset.Z * std::cos(angle));
    m_velocity = (vector3df() - turned).normalize() * kLaunchSpeed;
    m_coinPosition = m_groundPoint + vector3df(0.0f, kStartHeight, 0.0f);
    // Where the first step would put it: the model is never seen on the
    // ground before it has flown.
    PlaceNode();
}

TownPickUp::~TownPickUp()
{
    // A coin freed while still out (a map unloaded under it) must not stay
    // in the glow list, which would draw it after it is gone.
    TycoonBloomEffect::RemoveGlowObject(this);
}

void TownPickUp::Update(int64_t elapsed)
{
    using namespace townpickup;
    const float d = static_cast<float>(elapsed) * kStepsPerMillisecond;

    if (m_state == kStateFlyingOut) {
        m_spinAngle =
            static_cast<int32_t>(static_cast<float>(m_spinAngle) - d * static_cast<float>(m_spinSpeed) * kSpinFactor);
    }
    if (m_spinAngle < 0) {
        m_spinAngle += 360;
    }

    switch (m_state) {
    case kStateFlyingOut:
        m_velocity.Y += kGravity * d;
        m_coinPosition += m_velocity * d;
        if (m_coinPosition.Y <= kGroundHeight) {
            m_coinPosition.Y = kGroundHeight;
            m_state = kStateLying;
            char clip[16];
            std::snprintf(clip, sizeof(clip), kLandingClipFormat, Draw(kLandingClipCount) + 1);
            PlayClip(clip, false);
        }
        break;
    case kStateLying:
        if (DataManager::GetWallClockMs() - m_spawnTime > m_lifetime) {
            Collect();
        }
        break;
    case kStateFlyingAway:
        m_velocity.Y += d;
        m_coinPosition += m_velocity * d;
        if (IsAboveScreen()) {
            m_state = kStateFinished;
        }
        break;
    default:
        break;
    }

    PlaceNode();
}

void TownPickUp::PlaceNode()
{
    if (!m_SceneNode) {
        return;
    }
    tessel::core::quaternion spin;
    spin.fromAngleAxis(static_cast<float>(m_spinAngle) * townpickup::kDegreesToRadians,
                       tessel::core::vector3df(0.0f, 1.0f, 0.0f));
    m_SceneNode->setRotation(spin);
    m_SceneNode->setPosition(m_coinPosition);
}

void TownPickUp::Collect()
{
    if (m_state == kStateFlyingAway || m_state == kStateFinished) {
        return;
    }
    if (UserData* profile = DataManager::GetUserData()) {
        profile->AddCoins(m_amount);
    }
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(townpickup::kCollectSound);
    }
    FlyAway();
}

void TownPickUp::FlyAway()
{
    m_velocity = tessel::core::vector3df(0.0f, townpickup::kLaunchSpeed, 0.0f);
    m_state = kStateFlyingAway;
    PlayClip(townpickup::kPickUpClip, false);
    TycoonBloomEffect::RemoveGlowObject(this);
    ShowAmount();
}

void TownPickUp::ShowAmount()
{
    auto* state = dynamic_cast<GS_StateBase*>(ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState());
    if (state == nullptr || state->IsStateBeingReleased()) {
        return;
    }
    if (tessel::scene::ISceneNode* mesh = townpickup::FirstMeshNode(m_SceneNode.get())) {
        m_SceneNode->updateAbsolutePositionRecursive(true, true);
        m_coinPosition = mesh->getAbsolutePosition();
    }
    const std::wstring text = L"  +" + std::to_wstring(m_amount);
    FlyingText& labels = state->GetFlyingTexts();
    labels.Add(m_coinPosition, text.c_str(), FlyingText::kCoins);
    labels.GetLabel(labels.GetLabelCount() - 1).value = m_amount;
    if (m_SceneNode) {
        m_SceneNode->setPosition(m_coinPosition);
    }
}

bool TownPickUp::IsAboveScreen() const
{
    using namespace townpickup;
    tessel::scene::ICameraSceneNode* camera =
        m_sceneManager != nullptr ? m_sceneManager->getActiveCamera().get() : nullptr;
    if (camera == nullptr) {
        return true;
    }
    const tessel::core::matrix4 transform = camera->getProjectionMatrix() * camera->getViewMatrix();
    tessel::core::vector4df projected;
    transform.transformVect(projected,
                            tessel::core::vector4df(m_coinPosition.X, m_coinPosition.Y, m_coinPosition.Z, 1.0f));
    // Behind the camera it has left the view as well.
    if (projected.W <= 0.0f) {
        return true;
    }
    const float designY = kDesignHeight * 0.5f * (1.0f - projected.Y / projected.W);
    return designY < 0.0f;
}

void TownPickUp::PlayClip(const std::string& name, bool loop)
{
    m_currentClip = name;
    if (!m_animator || !m_animator->getTimeline()) {
        return;
    }
    m_animator->getTimeline()->setClip(name.c_str());
    m_animator->getTimeline()->setLooping(loop);
}
