/*
 * Blends any number of child animators by weight and serves as the base for the track blender.
 * Both evaluation paths follow the same order: a prepare step that may settle the result by
 * itself, compacting the active weights, evaluating the active children into a buffer with one
 * slot each, then a weighted blend into targets or a caller's slot. Duration and animation set are
 * those of the first child.
 */
#include "tessel/collada/animation/CSceneNodeAnimatorGroup.h"

#include "tessel/collada/animation/CAnimationValueBuffer.h"
#include "tessel/collada/animation/WeightedTrackApplication.h"

namespace tessel::collada {

CSceneNodeAnimatorGroup::CSceneNodeAnimatorGroup() : CSceneNodeAnimatorGroup(2) {}

// Derived animators pass their own kind here, as the track blender does with 4.
CSceneNodeAnimatorGroup::CSceneNodeAnimatorGroup(s32 kind)
    : IColladaSceneNodeAnimator(kind), m_EmptySet(new CAnimationSet)
{
}

f32 CSceneNodeAnimatorGroup::getAnimationDuration() const
{
    const auto& children = m_Weights.getAnimators();
    return children.empty() ? 0.0f : children.front()->getAnimationDuration();
}

// Returns a reference, so a group without children needs m_EmptySet as something to refer to.
boost::intrusive_ptr<CAnimationSet>& CSceneNodeAnimatorGroup::getAnimationSet()
{
    const auto& children = m_Weights.getAnimators();
    return children.empty() ? m_EmptySet : children.front()->getAnimationSet();
}

void CSceneNodeAnimatorGroup::onBind(scene::ISceneNode* node, CAnimationTargetBinding* binding)
{
    setBinding(binding);
    for (const boost::intrusive_ptr<IColladaSceneNodeAnimator>& child : m_Weights.getAnimators()) {
        child->onBind(node, binding);
    }
}

void CSceneNodeAnimatorGroup::onUnbind(scene::ISceneNode* node, CAnimationTargetBinding* binding)
{
    for (const boost::intrusive_ptr<IColladaSceneNodeAnimator>& child : m_Weights.getAnimators()) {
        child->onUnbind(node, binding);
    }
}

// Does not bind the child: onBind reaches only the children present when it runs.
void CSceneNodeAnimatorGroup::addAnimator(const boost::intrusive_ptr<IColladaSceneNodeAnimator>& animator)
{
    m_Weights.addAnimator(animator);
}

void CSceneNodeAnimatorGroup::applyAnimation(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (binding == nullptr) {
        return;
    }
    binding->refreshTrackLists();
    applyAnimationValues(timeMs, binding);
}

void CSceneNodeAnimatorGroup::applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding)
{
    // A false return from the prepare step means there is nothing left to blend here.
    if (binding == nullptr || !m_Weights.prepareApplyToTargets(timeMs, binding)) {
        return;
    }
    m_Weights.compactActiveWeights();
    CAnimationValueBuffer values(binding, static_cast<s32>(m_Weights.getActiveWeightCount()));
    // A true return means the children gave no values to blend, so the targets are left alone.
    if (m_Weights.evaluateActive(timeMs, binding, &values)) {
        return;
    }
    blendTracksIntoTargets(m_Weights, values, m_Weights.getActiveWeights(), *binding);
}

// Returns true when no blended values were produced and false after a blend. If the prepare step
// ends the work early, the result it set is handed on unchanged.
bool CSceneNodeAnimatorGroup::computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding,
                                                     CAnimationValueBuffer* buffer, s32 slot)
{
    if (binding == nullptr) {
        return true;
    }
    bool result = false;
    if (!m_Weights.prepareApplyToBuffer(timeMs, binding, buffer, slot, result)) {
        return result;
    }
    // Compacting comes before the buffer is sized, because slots and active weights are matched by
    // position.
    m_Weights.compactActiveWeights();
    CAnimationValueBuffer values(binding, static_cast<s32>(m_Weights.getActiveWeightCount()));
    if (m_Weights.evaluateActive(timeMs, binding, &values)) {
        return true;
    }
    blendTracksIntoBuffer(m_Weights, values, m_Weights.getActiveWeights(), SAnimationValueSlot{buffer, slot}, *binding);
    return false;
}

}  // namespace tessel::collada
