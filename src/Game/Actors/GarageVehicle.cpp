/*
 * Runs the garage vehicle: a chain of clips that falls back to the idle clip, and effects started
 * by events inside the clips. Init and Load come first, and LoadEffects needs a loaded vehicle.
 * The Start methods choose a clip, and Update watches for its end, moves on to idle or hides the
 * vehicle after the outro. An event from the animator reaches PlayEffect, which puts the effect
 * under the scene's root and notes its number in m_PlayingEffects. Update, Unload and LoadEffects
 * take effects off again through StopEffect, which relies on both that set and m_Effects.
 */
#include "Game/Actors/GarageVehicle.h"

#include <cmath>
#include <cstring>

#include "Core/GameUtils.h"
#include "ZKLegacy/Commons.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CAnimationEventDispatcher.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/collada/animation/SAnimationEvent.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"

namespace garagevehicle {

// The clip of each slot; slot 0 plays nothing.
constexpr const char* kClipNames[GarageVehicle::kSlotCount] = {
    nullptr, "garage_intro", "garage_idle", "garage_active", "garage_upgrade", "garage_outro",
};
// Clip times are float sums and differences, so an exact comparison with the duration could miss
// the end.
constexpr float kClipEndTolerance = 0.0001f;
// Effects are drawn over the vehicle and the floor.
constexpr int kEffectLayer = -10;
constexpr float kEffectOffset = 20.0f;
constexpr float kEffectScale = 2.0f;
// The effect's scene is built without the file's own animator: the one made
// beside it is the only clock the effect runs on, stopped until an event.
constexpr tessel::u32 kEffectSceneFlags =
    tessel::collada::CColladaDatabase::SCENE_DEFAULT_FLAGS & ~tessel::collada::CColladaDatabase::SCENE_ANIMATOR;

// The timeline stands at the end of its current clip.
bool AtClipEnd(const tessel::collada::ITimeline& timeline)
{
    // With a clip that starts at 2.0 and lasts 1.5, a time of 3.5 gives 1.5 and counts as the end,
    // while 3.4 is 0.1 short and does not.
    const float clipTime = timeline.getTime() - timeline.getCurrentClipStart();
    return std::fabs(clipTime - timeline.getCurrentClipDuration()) < kClipEndTolerance;
}

}  // namespace garagevehicle

GarageVehicle::GarageVehicle() = default;

GarageVehicle::~GarageVehicle()
{
    // The base's destructor no longer reaches this class's Unload.
    GarageVehicle::Unload();
}

bool GarageVehicle::Init(tessel::scene::CSceneManager* sceneManager,
                         const boost::intrusive_ptr<tessel::scene::ISceneNode>& parent)
{
    HiResCar::Init(sceneManager, parent);
    // IsLoaded and Update go by these two values, so Init belongs before Load and not on a vehicle
    // in use.
    m_State = kNotLoaded;
    m_CurrentSlot = kSlotNone;
    return true;
}

bool GarageVehicle::Load(const boost::intrusive_ptr<tessel::scene::ISceneNode>& parent,
                         const UserData::CarRecord& record)
{
    if (IsLoaded()) {
        return true;
    }
    // Without its files the vehicle stays unloaded: everything it would do
    // then returns at once.
    if (!LoadModelFiles(record.id)) {
        ZKLegacy::Api::debug_out("GarageVehicle::Load %s: no model or clips, nothing is shown", record.id.c_str());
        return true;
    }
    // The animator keeps a bare pointer to this vehicle, so the object must stay at its address
    // until Unload clears the callback.
    m_Animator->setEventsCallback(&GarageVehicle::OnAnimationEvent, this);
    // The dispatcher took the callback of the moment it was made.
    if (const boost::intrusive_ptr<tessel::collada::CAnimationEventDispatcher>& dispatcher =
            m_Animator->getEventDispatcher()) {
        dispatcher->setCallback(&GarageVehicle::OnAnimationEvent, this);
    }
    m_ClipIndices[kSlotNone] = -1;
    // The slot number indexes both the clip names and the index table, so the names must stay in
    // the order of the slot constants.
    for (int32_t slot = kSlotIntro; slot < kSlotCount; ++slot) {
        m_ClipIndices[static_cast<size_t>(slot)] = FindClip(garagevehicle::kClipNames[slot]);
    }
    if (parent) {
        parent->addChild(m_SceneNode.get());
    }
    // Hidden until Update runs with a clip selected, so the model is not seen before a Start
    // method has given it a pose.
    m_SceneNode->setVisible(false);
    BuildBlend();
    CreateDropShadows();
    // Set last: events and the other methods are turned away by IsLoaded until everything above is
    // in place.
    m_State = kLoaded;
    return true;
}

void GarageVehicle::LoadEffects(const EffectFiles& files)
{
    if (!IsLoaded()) {
        return;
    }
    tessel::video::IVideoDriver* driver = m_SceneManager != nullptr ? m_SceneManager->getVideoDriver() : nullptr;
    for (const auto& [number, file] : files) {
        // A number given again replaces its effect.
        StopEffect(number);
        m_Effects.erase(number);
        boost::intrusive_ptr<tessel::collada::CRootSceneNode> scene = tessel::collada::CColladaDatabase::constructScene(
            file.c_str(), driver, garagevehicle::kEffectSceneFlags, nullptr);
        // The animator is built only when there is a scene, so the one timeline check below covers
        // both failures. The number then has no effect, even if it had one before.
        boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator> animator =
            scene ? tessel::collada::CColladaDatabase::constructAnimator(file.c_str(), nullptr) : nullptr;
        tessel::collada::ITimeline* timeline = animator ? animator->getTimeline().get() : nullptr;
        if (timeline == nullptr) {
            ZKLegacy::Api::debug_out("GarageVehicle::LoadEffects %s: no scene or no clips, effect %d left out",
                                     file.c_str(), static_cast<int>(number));
            continue;
        }
        scene->addAnimator(animator.get());
        if (timeline->setClip(kEffectClip) < 0) {
            ZKLegacy::Api::debug_out("GarageVehicle::LoadEffects %s has no clip \"%s\": its first clip plays",
                                     file.c_str(), kEffectClip);
        }
        timeline->setLooping(false);
        // Speed 0 holds the clip still until PlayEffect sets it to 1.
        timeline->setSpeed(0.0f);
        // The scene is not attached to anything yet; this entry's references keep it and its
        // animator alive between plays.
        m_Effects[number] = Effect{scene, animator};
    }
}

bool GarageVehicle::PlayAnimation(int32_t slot, bool looping, bool blend, float blendTime)
{
    if (!IsLoaded()) {
        return false;
    }
    // A slot outside the table is passed on as clip -1, just like a clip the model does not have.
    const bool known = slot >= 0 && slot < kSlotCount;
    const int16_t clip = known ? m_ClipIndices[static_cast<size_t>(slot)] : int16_t{-1};
    if (!PlayClip(clip, looping, blend, blendTime)) {
        // With no slot selected, Update returns before it touches the clip or the visibility.
        m_CurrentSlot = kSlotNone;
        return false;
    }
    m_CurrentSlot = slot;
    return true;
}

void GarageVehicle::Reset()
{
    if (!IsLoaded()) {
        return;
    }
    HiResCar::Reset();
    PlayAnimation(kSlotIntro, false, false, kBlendTime);
    // Update goes by the slot and not by this state, so the intro still leads on to the idle clip
    // when it ends.
    m_State = kStopped;
}

void GarageVehicle::StartIntro()
{
    if (!IsLoaded()) {
        return;
    }
    // The intro cuts in without a blend, while the active, upgrade and outro clips fade in from
    // the current pose. None of them loops, because Update needs to see their end.
    PlayAnimation(kSlotIntro, false, false, kBlendTime);
    m_State = kIntro;
}

void GarageVehicle::StartActive()
{
    if (!IsLoaded()) {
        return;
    }
    PlayAnimation(kSlotActive, false, true, kBlendTime);
    m_State = kPlaying;
}

void GarageVehicle::StartUpgrade()
{
    if (!IsLoaded()) {
        return;
    }
    PlayAnimation(kSlotUpgrade, false, true, kBlendTime);
    m_State = kPlaying;
}

void GarageVehicle::StartOutro()
{
    if (!IsLoaded()) {
        return;
    }
    PlayAnimation(kSlotOutro, false, true, kBlendTime);
    m_State = kOutro;
}

void GarageVehicle::Unload()
{
    if (IsLoaded()) {
        // The effects hang under the scene manager's root, not under the
        // vehicle: they would stay on the scene without it.
        while (!m_PlayingEffects.empty()) {
            StopEffect(*m_PlayingEffects.begin());
        }
        m_Effects.clear();
        // The clips' events must not reach a vehicle that is gone.
        if (m_Animator) {
            // Both the animator and its dispatcher were given the callback in Load, so both are
            // cleared, and before the base unloads the model.
            m_Animator->setEventsCallback(nullptr, nullptr);
            if (const boost::intrusive_ptr<tessel::collada::CAnimationEventDispatcher>& dispatcher =
                    m_Animator->getEventDispatcher()) {
                dispatcher->setCallback(nullptr, nullptr);
            }
        }
        m_CurrentSlot = kSlotNone;
        m_State = kNotLoaded;
        HiResCar::Unload();
    }
}

void GarageVehicle::Update(float dt)
{
    if (!IsLoaded()) {
        return;
    }
    HiResCar::Update(dt);
    if (m_CurrentSlot == kSlotNone) {
        return;
    }
    for (auto it = m_PlayingEffects.begin(); it != m_PlayingEffects.end();) {
        const int32_t effect = *it;
        // Stepped on before StopEffect, which erases the current number from the set and so
        // invalidates an iterator still standing on it.
        ++it;
        tessel::collada::IColladaSceneNodeAnimator* animator = GetEffectAnimator(effect);
        const tessel::collada::ITimeline* timeline = animator != nullptr ? animator->getTimeline().get() : nullptr;
        // An effect whose timeline cannot be found has no end to wait for and is taken off at
        // once.
        if (timeline == nullptr || garagevehicle::AtClipEnd(*timeline)) {
            StopEffect(effect);
        }
    }
    StepCrossfade(dt);
    bool outroEnded = false;
    if (IsClipAtEnd()) {
        if (m_CurrentSlot == kSlotOutro) {
            // Selects no slot, so the next Update returns early and the vehicle stays hidden until
            // a Start method or Reset picks a clip.
            PlayAnimation(kSlotNone, false, false, kBlendTime);
            m_State = kStopped;
            m_SceneNode->setVisible(false);
            outroEnded = true;
        } else {
            // Any other clip, the idle one too, goes on with the idle clip
            // from its start, over a crossfade from where it ended.
            PlayAnimation(kSlotIdle, false, true, kBlendTime);
            m_State = kPlaying;
        }
    }
    // Without this check the vehicle would be shown again in the same update that hid it after the
    // outro.
    if (!outroEnded) {
        m_SceneNode->setVisible(true);
    }
}

// This and GetEffectAnimator give null for an unknown number. The pointers carry no reference:
// Unload, or loading the same number again, may end what they point to.
tessel::scene::ISceneNode* GarageVehicle::GetEffectNode(int32_t effect) const
{
    const auto found = m_Effects.find(effect);
    return found != m_Effects.end() ? found->second.node.get() : nullptr;
}

tessel::collada::IColladaSceneNodeAnimator* GarageVehicle::GetEffectAnimator(int32_t effect) const
{
    const auto found = m_Effects.find(effect);
    return found != m_Effects.end() ? found->second.animator.get() : nullptr;
}

void GarageVehicle::OnAnimationEvent(const tessel::collada::SAnimationEvent* event, void* userData)
{
    // The pointer is the one Load registered together with this callback.
    auto* vehicle = static_cast<GarageVehicle*>(userData);
    if (vehicle == nullptr || event == nullptr || event->Name == nullptr || !vehicle->IsLoaded()) {
        return;
    }
    // Only one vehicle name and one event name lead to an effect, and it is number 0, so
    // LoadEffects must have been given that number.
    if (vehicle->m_Name != kEffectVehicle || std::strcmp(event->Name, kEffectEvent) != 0) {
        return;
    }
    vehicle->PlayEffect(0);
}

void GarageVehicle::PlayEffect(int32_t effect)
{
    const auto found = m_Effects.find(effect);
    if (found == m_Effects.end() || !found->second.node || !found->second.animator || !m_SceneNode) {
        return;
    }
    const boost::intrusive_ptr<tessel::scene::ISceneNode> anchor = m_SceneNode->getSceneNodeFromName(kEffectNode);
    // The effect goes under the scene's root, so it neither moves nor hides with the vehicle.
    tessel::scene::ISceneNode* root = m_SceneManager != nullptr ? m_SceneManager->getRootSceneNode().get() : nullptr;
    if (!anchor || root == nullptr) {
        ZKLegacy::Api::debug_out("GarageVehicle::PlayEffect %s: no node \"%s\" or no scene, effect %d not shown",
                                 m_Name.c_str(), kEffectNode, static_cast<int>(effect));
        return;
    }
    const Effect& played = found->second;
    // Its time is left where it is: a clip that has run out stays at its
    // end, and the next update takes the effect off again.
    if (tessel::collada::ITimeline* timeline = played.animator->getTimeline().get()) {
        timeline->setSpeed(1.0f);
    }
    GameUtils::SetRenderingLayerRecursive(played.node.get(), garagevehicle::kEffectLayer);
    const float offset = garagevehicle::kEffectOffset;
    // The place is taken once, in world space, when the effect starts: an anchor at (100, 0, 50)
    // puts it at (120, 20, 70), and it stays there if the vehicle moves.
    played.node->setPosition(anchor->getAbsolutePosition() + tessel::core::vector3df(offset, offset, offset));
    const float scale = garagevehicle::kEffectScale;
    played.node->setScale(tessel::core::vector3df(scale, scale, scale));
    // When the event comes again during play the node already hangs under the root, so it is not
    // added twice; the set ignores the repeated number too.
    if (played.node->getParent() != root) {
        root->addChild(played.node.get());
    }
    m_PlayingEffects.insert(effect);
}

void GarageVehicle::StopEffect(int32_t effect)
{
    // The set decides whether there is anything to stop, so a number that is not playing, or was
    // never loaded, is simply ignored.
    if (m_PlayingEffects.erase(effect) == 0) {
        return;
    }
    const auto found = m_Effects.find(effect);
    if (found == m_Effects.end()) {
        return;
    }
    if (found->second.animator) {
        if (tessel::collada::ITimeline* timeline = found->second.animator->getTimeline().get()) {
            // Only the speed changes, so the clip keeps its time.
            timeline->setSpeed(0.0f);
        }
    }
    if (found->second.node) {
        // This takes the node off the scene only; m_Effects still holds it, so PlayEffect can
        // attach it again.
        found->second.node->remove();
    }
}
