#include "Game/States/GS_TycoonMode.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "Core/GameRandom.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Render/RenderUtils.h"
#include "Game/Scene/SceneUtils.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SRenderState.h"

// The replace effect: an object built, sold, destroyed or revealed jumps and
// lands through a shared animation, with dust and a camera shake, and its
// reward comes at the end. And the pools of small models the builder lends.

using tessel::core::quaternion;
using tessel::core::vector3df;

namespace tycoonmodereplace {

constexpr const char* kMotionFile = "tycoon_replace_ani.bdae";
constexpr const char* kDustFile = "tycoon_replacedust_ps.bdae";
constexpr const char* kDestructionFile = "fx_Building_Special_Road_Destruction.bdae";
constexpr const char* kDustShaderFile = "tycoon_dust_ps.glsl";
constexpr const char* kDustRendererName = "dust_effect";
constexpr const char* kDustTexture = "Smoke.png";
constexpr const char* kDustNormalTexture = "Smoke_N.png";
constexpr const char* kPositionNode = "PosRef";
constexpr const char* kCameraNode = "CameraRef";
constexpr const char* kRewardSound = "ev_sfx_collect_xp";
// The camera reference moves in the animation's units; the map's cells are
// 300 of ours.
constexpr float kShakeScale = 300.0f;
// The node must have risen this far above where it is now...
constexpr float kLandingRise = 150.0f;
// ...and come down this near the ground for the dust to burst.
constexpr float kLandingHeight = 30.0f;
// The destruction burst is authored ten times the size of what it covers.
constexpr float kDestructionScale = 0.1f;
// No reward label or sound while the tutorial runs these steps.
constexpr int32_t kTutorialFirstStep = 1;
constexpr int32_t kTutorialLastStep = 60;
// The quest reports: how many such elements there are, and one more placed.
constexpr int32_t kQuestElementCount = 2;
constexpr int32_t kQuestElementPlaced = 1;
constexpr int32_t kLabelExperience = 1;
constexpr int32_t kMarkerEmptySlot = 7;

tessel::collada::ITimeline* TimelineOf(const AnimatedObject& object)
{
    tessel::scene::ISceneNodeAnimator* animator = object.GetAnimator();
    return animator != nullptr ? animator->getTimeline().get() : nullptr;
}

// The current clip from its start, running.
void Play(const AnimatedObject& object)
{
    if (tessel::collada::ITimeline* timeline = TimelineOf(object)) {
        timeline->setSpeed(1.0f);
        timeline->setCurrentTime(timeline->getCurrentClipStart());
    }
}

// Back at the current clip's start, held there until played again.
void Stop(const AnimatedObject& object)
{
    if (tessel::collada::ITimeline* timeline = TimelineOf(object)) {
        timeline->setCurrentTime(timeline->getCurrentClipStart());
        timeline->setSpeed(0.0f);
    }
}

void Attach(const AnimatedObject& object, tessel::scene::ISceneNode* parent)
{
    if (object.GetRoot() != nullptr && parent != nullptr) {
        parent->addChild(object.GetRoot());
    }
}

void Detach(const AnimatedObject& object)
{
    if (tessel::scene::ISceneNode* root = object.GetRoot()) {
        root->remove();
    }
}

// The animations whose names start with `prefix`, in animation order; past
// the set's room the first ones are kept.
AnimationSet CollectAnimations(const AnimatedObject& object, const std::string& prefix)
{
    AnimationSet set;
    for (int i = 0; i < object.GetAnimationCount() && set.count < AnimationSet::kMaxAnimations; ++i) {
        const std::string name = object.GetAnimationName(i);
        if (!name.empty() && name.compare(0, prefix.size(), prefix) == 0) {
            set.indices[set.count++] = i;
        }
    }
    return set;
}

// A random member of the set; -1 for an empty set.
int32_t PickAnimation(const AnimationSet& set)
{
    return set.count > 0 ? set.indices[GameRandom::Next() % set.count] : -1;
}

// The dust's material: the smoke over the scene, blended, tested against
// the depth without writing it. None where the driver builds no shaders.
boost::intrusive_ptr<tessel::video::CMaterial> CreateDustMaterial(tessel::video::IVideoDriver* driver)
{
    boost::intrusive_ptr<tessel::video::CMaterialRenderer> renderer = RenderUtils::CreateShaderMaterial(
        driver, kDustRendererName, kDustShaderFile, "#define _VERTEX\n", "#define _FRAGMENT\n");
    if (!renderer) {
        return nullptr;
    }
    tessel::video::SRenderState state;
    state.setDefaults();
    state.setBlendEnable(true);
    state.setBlendFactors(tessel::video::EBF_SRC_ALPHA, tessel::video::EBF_ONE_MINUS_SRC_ALPHA);
    state.setDepthMask(false);
    state.setDepthTestEnable(true);
    renderer->setRenderState(0, 0, state);
    boost::intrusive_ptr<tessel::video::CMaterial> material = RenderUtils::CreateMaterialFromRenderer(renderer.get());
    RenderUtils::SetMaterialTexture(driver, material.get(), "DiffuseSampler", kDustTexture);
    RenderUtils::SetMaterialTexture(driver, material.get(), "NormalSampler", kDustNormalTexture);
    return material;
}

// Null, without failing, when the driver or the file is missing.
boost::intrusive_ptr<tessel::video::ITexture> LoadTexture(tessel::video::IVideoDriver* driver, const char* file)
{
    if (driver == nullptr || driver->getTextureManager() == nullptr) {
        return nullptr;
    }
    return driver->getTextureManager()->getTexture(file);
}

void SetWrap(tessel::video::ITexture* texture, tessel::video::E_TEXTURE_WRAP across,
             tessel::video::E_TEXTURE_WRAP along)
{
    if (texture != nullptr) {
        texture->setWrap(0, across);
        texture->setWrap(1, along);
    }
}

vector3df Scaled(const vector3df& a, const vector3df& b)
{
    return vector3df(a.X * b.X, a.Y * b.Y, a.Z * b.Z);
}

bool InTutorial()
{
    const int32_t step = TutorialManager::GetInstance()->GetStep();
    return step >= kTutorialFirstStep && step <= kTutorialLastStep;
}

// The file that gives no scene is told once per load: the builder goes on
// without that part of the effect.
void ReportMissing(const AnimatedObject& object, const char* file)
{
    if (object.GetRoot() == nullptr) {
        ZKLegacy::Api::debug_out("The effect file %s gives no scene; the replace effect goes on without it", file);
    }
}

// The destroyed object's empty slot, put in its place with the empty-slot
// marker; null when there is no object, its type has no slot or the
// replacement fails (the object then stays).
TycoonObject* SwapForEmptySlot(GS_TycoonMode& builder, TycoonObject* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    const char* slotName = DataManager::GetInstance()->GetSlotTemplateForType(object->GetTemplateName());
    TycoonObject* slot = slotName != nullptr ? builder.ReplaceObjectByTemplate(object, slotName) : nullptr;
    if (slot != nullptr) {
        builder.SetMarker(slot, kMarkerEmptySlot);
    }
    return slot;
}

}  // namespace tycoonmodereplace

void GS_TycoonMode::SetUpReplaceEffect()
{
    using namespace tycoonmodereplace;
    m_ReplaceAnim.Load(kMotionFile, m_SceneManager);
    ReportMissing(m_ReplaceAnim, kMotionFile);
    tessel::scene::ISceneNode* motion = m_ReplaceAnim.GetRoot();
    m_ReplacePosRef = motion != nullptr ? motion->getSceneNodeFromName(kPositionNode) : nullptr;
    m_ReplaceCameraRef = motion != nullptr ? motion->getSceneNodeFromName(kCameraNode) : nullptr;
    m_CreateAnims = CollectAnimations(m_ReplaceAnim, "create");
    m_SellAnims = CollectAnimations(m_ReplaceAnim, "sell");
    m_DestroyAnims = CollectAnimations(m_ReplaceAnim, "destroy");

    m_ReplaceDust.Load(kDustFile, m_SceneManager);
    ReportMissing(m_ReplaceDust, kDustFile);
    m_ReplaceDust.ClearHighlight();
    m_DestructionFx.Load(kDestructionFile, m_SceneManager);
    ReportMissing(m_DestructionFx, kDestructionFile);
    m_DestructionFx.ClearHighlight();
    m_DustMaterial = CreateDustMaterial(m_Driver);
    if (m_DustMaterial) {
        m_ReplaceDust.SetParticleMaterial(m_DustMaterial.get());
    }

    m_BlurTexture = LoadTexture(m_Driver, "blur_test_1px_vertical.png");
    m_ArrowTexture = LoadTexture(m_Driver, "arrow.png");
    m_AsphaltTexture = LoadTexture(m_Driver, "New_Asphalt.tga");
    m_WhiteTexture = LoadTexture(m_Driver, "white.tga");
    m_TiltShiftVariableTexture = LoadTexture(m_Driver, "tiltshift_variable.tga");
    m_TiltShiftUniformTexture = LoadTexture(m_Driver, "tiltshift_uniform.tga");
    // The guide's arrows and the tar strip repeat along their length and stop
    // at their sides; the flash and the masks stop at every edge.
    using tessel::video::ETW_CLAMP_TO_EDGE;
    using tessel::video::ETW_REPEAT;
    SetWrap(m_ArrowTexture.get(), ETW_CLAMP_TO_EDGE, ETW_REPEAT);
    SetWrap(m_AsphaltTexture.get(), ETW_CLAMP_TO_EDGE, ETW_REPEAT);
    SetWrap(m_WhiteTexture.get(), ETW_CLAMP_TO_EDGE, ETW_CLAMP_TO_EDGE);
    for (tessel::video::ITexture* mask : {m_TiltShiftVariableTexture.get(), m_TiltShiftUniformTexture.get()}) {
        if (mask != nullptr) {
            mask->setWrapAll(ETW_CLAMP_TO_EDGE);
        }
    }
}

void GS_TycoonMode::AttachReplaceEffect()
{
    using namespace tycoonmodereplace;
    tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode();
    for (const AnimatedObject* object : {&m_ReplaceAnim, &m_ReplaceDust, &m_DestructionFx}) {
        Attach(*object, mapRoot);
        Stop(*object);
    }
}

void GS_TycoonMode::DetachReplaceEffect()
{
    for (const AnimatedObject* object : {&m_ReplaceAnim, &m_ReplaceDust, &m_DestructionFx}) {
        tycoonmodereplace::Detach(*object);
    }
}

void GS_TycoonMode::UnloadReplaceEffect()
{
    m_ReplacePosRef = nullptr;
    m_ReplaceCameraRef = nullptr;
    m_ReplaceAnim.Unload();
    m_ReplaceDust.Unload();
    m_DestructionFx.Unload();
    m_CreateAnims = AnimationSet();
    m_SellAnims = AnimationSet();
    m_DestroyAnims = AnimationSet();
}

void GS_TycoonMode::StartReplaceEffect(tessel::scene::ISceneNode* node, int32_t code)
{
    if (node == nullptr) {
        return;
    }
    FinishReplaceEffect(true);
    int32_t index = code;
    m_ReplaceDestroy = false;
    if (code < 0) {
        m_ReplaceDestroy = code == kEffectDestroy;
        const AnimationSet& set = code == kEffectCreate    ? m_CreateAnims
                                  : code == kEffectDestroy ? m_DestroyAnims
                                                           : m_SellAnims;
        index = tycoonmodereplace::PickAnimation(set);
    }
    if (index >= m_ReplaceAnim.GetAnimationCount()) {
        index = -1;
    }
    m_ReplaceTarget = nullptr;
    m_ReplaceNode = node;
    m_ReplaceAnimIndex = index;
    m_ReplaceStartPos = node->getPosition();
    m_ReplaceStartRot = node->getRotation();
    m_ReplaceStartScale = node->getScale();
    m_ReplaceMaxHeight = 0.0f;
    m_ReplaceHeight = 0.0f;
    m_ReplaceCameraRefStart = m_ReplaceCameraRef ? m_ReplaceCameraRef->getPosition() : vector3df();
    m_ReplaceLanded = false;
    m_ReplaceStarted = false;
    m_ReplaceSwapped = false;

    // A model's root carries no box of its own: the volume is its meshes'
    // in the world, the options' units.
    tessel::core::aabbox3df box = node->getBoundingBox();
    SceneUtils::GetModelWorldBox(box, node);
    const vector3df extent = box.getExtent();
    const float volume = extent.X * extent.Y * extent.Z;
    if (volume > GameOptions::GetFloat("TY_shake_hih_volume")) {
        m_ShakeFactor = GameOptions::GetFloat("TY_shake_hih_factor");
    } else if (volume > GameOptions::GetFloat("TY_shake_mid_volume")) {
        m_ShakeFactor = GameOptions::GetFloat("TY_shake_mid_factor");
    } else {
        m_ShakeFactor = GameOptions::GetFloat("TY_shake_low_factor");
    }
    // A kind of effect the animation file has no motion for is skipped: the
    // object stays in view and the next update (or PlayReplaceEffect) ends
    // it with its reward.
    if (index >= 0) {
        node->setVisible(false);
    }
}

void GS_TycoonMode::PlayReplaceEffect(TycoonObject* object, int32_t code)
{
    tessel::scene::ISceneNode* node = object != nullptr ? object->GetSceneNode() : nullptr;
    StartReplaceEffect(node, code);
    if (node == nullptr || m_ReplaceNode.get() != node) {
        return;
    }
    m_ReplaceTarget = object;
    if (m_ReplaceAnimIndex < 0) {
        FinishReplaceEffect(true);
    }
}

bool GS_TycoonMode::IsReplaceTarget(const TycoonObject* object) const
{
    return object != nullptr && object == m_ReplaceTarget;
}

void GS_TycoonMode::UpdateReplaceEffect(float /*dt*/)
{
    using namespace tycoonmodereplace;
    if (!m_ReplaceNode) {
        return;
    }
    if (m_ReplaceAnimIndex < 0) {
        FinishReplaceEffect(true);
        return;
    }
    AnimatedObject& particles = m_ReplaceDestroy ? m_DestructionFx : m_ReplaceDust;
    if (!m_ReplaceStarted) {
        m_ReplaceAnim.SelectAnimation(m_ReplaceAnimIndex, false);
        Play(m_ReplaceAnim);
        tessel::scene::ISceneNode* root = particles.GetRoot();
        vector3df scale = m_ReplaceStartScale;
        if (m_ReplaceDestroy) {
            m_DestructionFx.SelectAnimation(0, false);
            Play(m_DestructionFx);
            m_DestructionFx.ClearHighlight();
            // The burst's own system tells when it is full.
            m_DestructionFx.SelectParticleNode(0);
            scale *= kDestructionScale;
        } else {
            Play(m_ReplaceDust);
            m_ReplaceDust.RestartParticles();
            m_ReplaceDust.HideParticleNodes();
            bool found = false;
            if (m_ReplaceTarget != nullptr) {
                const TycoonObject::Footprint& footprint = m_ReplaceTarget->GetFootprint();
                char name[48];
                found = m_ReplaceDust.SelectParticleNodeByName(m_ReplaceTarget->GetTemplateName().c_str());
                if (!found) {
                    std::snprintf(name, sizeof(name), "emitter %dx%d", footprint.x, footprint.z);
                    found = m_ReplaceDust.SelectParticleNodeByName(name);
                }
                if (!found) {
                    std::snprintf(name, sizeof(name), "emitter %dx%d", footprint.z, footprint.x);
                    found = m_ReplaceDust.SelectParticleNodeByName(name);
                }
            }
            if (!found) {
                m_ReplaceDust.SelectAnimation(0, false);
                Play(m_ReplaceDust);
                // Without an emitter of its size the first one puffs, so that
                // the dust still has a system whose fill ends its emission.
                m_ReplaceDust.SelectParticleNode(0);
            }
            m_ReplaceDust.ShowSelected();
            m_ReplaceDust.ClearHighlight();
        }
        if (root != nullptr) {
            root->setPosition(m_ReplaceStartPos);
            root->setRotation(m_ReplaceStartRot);
            root->setScale(scale);
        }
    }

    if (m_ReplaceCameraRef) {
        m_Camera.setShakeOffset((m_ReplaceCameraRef->getPosition() - m_ReplaceCameraRefStart) * m_ShakeFactor *
                                kShakeScale);
    }

    const vector3df lift = m_ReplacePosRef ? Scaled(m_ReplacePosRef->getPosition(), m_ReplaceStartScale) : vector3df();
    if (!m_ReplaceSwapped && m_ReplacePosRef) {
        m_ReplaceNode->setPosition(m_ReplaceStartPos + lift);
        m_ReplaceNode->setRotation(m_ReplaceStartRot * m_ReplacePosRef->getRotation());
        m_ReplaceNode->setScale(Scaled(m_ReplaceStartScale, m_ReplacePosRef->getScale()));
    }
    m_ReplaceNode->setVisible(true);

    // The most live particles of any system against the chosen system's room:
    // once it is full the emission stops and the cloud thins out.
    const int64_t live = particles.GetMaxParticleCount();
    const int64_t room = particles.GetSelectedParticleLimit();
    if (live >= room) {
        particles.ClearHighlight();
    }
    const bool motionOver = m_ReplaceAnim.IsAnimationFinished() && (m_ReplaceDestroy || live == 0);
    if (motionOver || (m_ReplaceDestroy && live >= room)) {
        if (m_ReplaceDestroy && !m_ReplaceSwapped) {
            // The burst hides the building going: its empty slot takes its
            // place and the effect follows the slot from here.
            m_ReplaceSwapped = true;
            if (TycoonObject* slot = SwapForEmptySlot(*this, m_ReplaceTarget)) {
                m_ReplaceTarget = slot;
                if (slot->GetSceneNode() != nullptr) {
                    m_ReplaceNode = slot->GetSceneNode();
                }
            }
        }
        if (!m_ReplaceDestroy || live == 0) {
            FinishReplaceEffect(true);
            return;
        }
    }

    m_ReplaceHeight = lift.Y;
    m_ReplaceMaxHeight = std::max(m_ReplaceMaxHeight, m_ReplaceHeight);
    if (!m_ReplaceLanded && m_ReplaceHeight <= kLandingHeight && m_ReplaceMaxHeight - m_ReplaceHeight > kLandingRise) {
        particles.SetHighlight();
        Stop(particles);
        particles.SelectAnimation(0, false);
        Play(particles);
        m_ReplaceLanded = true;
    }
    m_ReplaceStarted = true;
}

void GS_TycoonMode::FinishReplaceEffect(bool grant)
{
    using namespace tycoonmodereplace;
    if (!m_ReplaceNode) {
        return;
    }
    // Only the node the effect moved goes back: an empty slot swapped in
    // stands where its own placement put it.
    if (!m_ReplaceSwapped) {
        m_ReplaceNode->setPosition(m_ReplaceStartPos);
        m_ReplaceNode->setRotation(m_ReplaceStartRot);
        m_ReplaceNode->setScale(m_ReplaceStartScale);
    }
    m_ReplaceNode->setVisible(true);
    m_Camera.clearShakeOffset();
    for (AnimatedObject* object : {&m_ReplaceAnim, &m_ReplaceDust, &m_DestructionFx}) {
        Stop(*object);
    }
    m_ReplaceDust.ClearHighlight();
    m_DestructionFx.ClearHighlight();
    // A sold building ended early is swapped all the same: it must never
    // stay on the map to be sold again.
    if (m_ReplaceDestroy && !m_ReplaceSwapped) {
        m_ReplaceSwapped = true;
        if (TycoonObject* slot = SwapForEmptySlot(*this, m_ReplaceTarget)) {
            m_ReplaceTarget = slot;
        }
    }

    TycoonObject* target = m_ReplaceTarget;
    m_ReplaceTarget = nullptr;
    m_ReplaceNode = nullptr;
    if (target == nullptr) {
        return;
    }
    DataManager* data = DataManager::GetInstance();
    const std::string& name = target->GetTemplateName();
    if (grant && !InTutorial()) {
        const int32_t experience = data->GetUpgradeExperience(name, target->GetLevel());
        if (experience > 0) {
            char text[16];
            std::snprintf(text, sizeof(text), " %d", experience);
            if (FlyingText::Label* label = ShowFloatingLabel(target, text, kLabelExperience)) {
                label->value = experience;
            }
            if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
                sound->Play(kRewardSound);
            }
        }
    }
    const UserData* profile = DataManager::GetUserData();
    QuestManager::ProgressEvent event;
    event.name = name;
    event.extra = data->GetElementType(name);
    event.level = profile != nullptr ? profile->GetCurrentCarLevel() : 0;
    QuestManager* quests = QuestManager::GetInstance();
    event.type = kQuestElementCount;
    event.amount = 0;
    quests->ReportProgress(event);
    event.type = kQuestElementPlaced;
    event.amount = 1;
    quests->ReportProgress(event);
}

namespace tycoonmodereplace {

// The ten pools in the order they are reset and searched.
std::array<ModelPool*, 10> Pools(ModelPool& dummy, ModelPool& slotTrack, ModelPool& slotBuilding,
                                 ModelPool& slotDecoration, ModelPool (&villagers)[3], ModelPool& roadSelection,
                                 ModelPool& lock, ModelPool& wrench)
{
    return {&dummy,        &slotTrack,    &slotBuilding,  &slotDecoration, &villagers[0],
            &villagers[1], &villagers[2], &roadSelection, &lock,           &wrench};
}

}  // namespace tycoonmodereplace

void GS_TycoonMode::SetUpModelPools()
{
    for (ModelPool* pool :
         tycoonmodereplace::Pools(m_DummyPool, m_SlotTrackPool, m_SlotBuildingPool, m_SlotDecorationPool,
                                  m_VillagerPools, m_RoadSelectionPool, m_LockPool, m_WrenchPool)) {
        pool->SetModel(pool->GetName(), m_SceneManager);
    }
}

void GS_TycoonMode::ReleasePooledModels()
{
    for (ModelPool* pool :
         tycoonmodereplace::Pools(m_DummyPool, m_SlotTrackPool, m_SlotBuildingPool, m_SlotDecorationPool,
                                  m_VillagerPools, m_RoadSelectionPool, m_LockPool, m_WrenchPool)) {
        pool->Reset();
    }
}

void GS_TycoonMode::ReturnPooledModel(boost::intrusive_ptr<tessel::scene::ISceneNode>& node)
{
    // The pool that lent the node clears it: the others see null.
    for (ModelPool* pool :
         tycoonmodereplace::Pools(m_DummyPool, m_SlotTrackPool, m_SlotBuildingPool, m_SlotDecorationPool,
                                  m_VillagerPools, m_RoadSelectionPool, m_LockPool, m_WrenchPool)) {
        pool->Give(node);
    }
}
