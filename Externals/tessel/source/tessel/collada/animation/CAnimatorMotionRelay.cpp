/*
 * Passes the translation and rotation an animator produces for one node on to a list of listeners.
 * Callbacks in a table built on the animator's binding receive raw track values, recover the relay
 * from the owner pointer and call each listener. The optional default listener turns each value
 * into a change of the node's relative transformation.
 */
#include "tessel/collada/animation/CAnimatorMotionRelay.h"

#include "tessel/collada/animation/CTrackCallbackTable.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/core/loadBytes.h"
#include "tessel/scene/ISceneNode.h"

namespace tessel::collada {

namespace {

constexpr u8 RelayHasDefaultListener = 1;
constexpr s32 MotionTranslationType = 1;
constexpr s32 MotionRotationType = 5;
constexpr s32 MotionAxisRotationType = 9;

// The value is read as three consecutive floats. The owner is the relay set by the constructor,
// and it is null once the relay has gone.
void relayTranslationValue(CAnimationTrackSet*, s32, const void* value, scene::ISceneNode*, u32, void* owner)
{
    if (owner == nullptr || value == nullptr) {
        return;
    }
    const auto* v = static_cast<const u8*>(value);
    static_cast<CAnimatorMotionRelay*>(owner)->relayTranslation(
        core::vector3df(core::loadBytes<f32>(v), core::loadBytes<f32>(v + 4), core::loadBytes<f32>(v + 8)));
}

// Serves both rotation track types, so the value must be four floats in the order of the
// quaternion's constructor.
void relayRotationValue(CAnimationTrackSet*, s32, const void* value, scene::ISceneNode*, u32, void* owner)
{
    if (owner == nullptr || value == nullptr) {
        return;
    }
    const auto* v = static_cast<const u8*>(value);
    static_cast<CAnimatorMotionRelay*>(owner)->relayRotation(
        core::quaternion(core::loadBytes<f32>(v), core::loadBytes<f32>(v + 4), core::loadBytes<f32>(v + 8),
                         core::loadBytes<f32>(v + 12)));
}

}  // namespace

// The change is multiplied onto the current transformation, so calls add up: two translations of 5
// along an axis move the node by 10. Values must therefore be steps, not positions.
void CMotionTransformListener::apply(const core::matrix4& change)
{
    if (m_Node == nullptr) {
        return;
    }
    m_Node->setRelativeTransformation(m_Node->getRelativeTransformation() * change);
}

void CMotionTransformListener::onTranslation(const core::vector3df& translation)
{
    m_Translation.setTranslation(translation);
    apply(m_Translation);
}

void CMotionTransformListener::onRotation(const core::quaternion& rotation)
{
    rotation.getMatrix(m_Rotation);
    apply(m_Rotation);
}

CAnimatorMotionRelay::CAnimatorMotionRelay(scene::ISceneNode* node, IColladaSceneNodeAnimator* animator,
                                           bool addDefaultListener)
    : m_Node(node)
{
    // Without an animator or binding no callbacks are installed, but listeners can still be added
    // and called.
    if (animator != nullptr && animator->getBinding()) {
        // Through the binding: the animator may not be counted yet while it attaches.
        m_Hook = new CTrackCallbackTable(animator->getBinding().get());
        // The callbacks get this pointer back as void and cast it to the relay, so nothing else
        // may be set as owner.
        m_Hook->setOwner(this);
        m_Hook->setTrackCallbacksForNode(node, MotionTranslationType, relayTranslationValue, true);
        m_Hook->setTrackCallbacksForNode(node, MotionRotationType, relayRotationValue, true);
        m_Hook->setTrackCallbacksForNode(node, MotionAxisRotationType, relayRotationValue, true);
    }
    if (addDefaultListener) {
        m_Flags |= RelayHasDefaultListener;
        addListener(std::make_unique<CMotionTransformListener>(node));
    }
}

CAnimatorMotionRelay::~CAnimatorMotionRelay()
{
    if (m_Hook) {
        // The hook may outlive the relay in the animator's hands.
        m_Hook->setAllTrackCallbacks(nullptr, false);
        // Clearing the owner makes a late callback return early instead of reaching a destroyed
        // relay.
        m_Hook->setOwner(nullptr);
    }
    m_Hook = nullptr;
    // Every listener is told before the first is destroyed.
    for (auto& listener : m_Listeners) {
        listener->onPreDelete();
    }
    m_Listeners.clear();
}

void CAnimatorMotionRelay::relayTranslation(const core::vector3df& translation)
{
    for (auto& listener : m_Listeners) {
        listener->onTranslation(translation);
    }
}

void CAnimatorMotionRelay::relayRotation(const core::quaternion& rotation)
{
    for (auto& listener : m_Listeners) {
        listener->onRotation(rotation);
    }
}

}  // namespace tessel::collada
