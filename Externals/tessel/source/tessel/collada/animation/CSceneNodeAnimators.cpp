// The Collada animators as far as the factory makes them: each keeps what it
// was made with. Evaluating and applying tracks come with the animation
// subsystem, so running one changes nothing yet.
#include "tessel/CEngineObjectFactory.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/CSceneNodeAnimatorBlender.h"
#include "tessel/collada/animation/CSceneNodeAnimatorGroup.h"
#include "tessel/collada/animation/CSceneNodeAnimatorTrackBlender.h"
#include "tessel/collada/animation/CSceneNodeAnimatorTrackSubset.h"

namespace tessel::collada {

CSceneNodeAnimator::CSceneNodeAnimator(const boost::intrusive_ptr<CAnimationSet>& set)
    : IColladaSceneNodeAnimator(0), m_AnimationSet(set)
{
}

CSceneNodeAnimator::CSceneNodeAnimator(const CColladaDatabase& database)
    : IColladaSceneNodeAnimator(0), m_AnimationSet(new CAnimationSet)
{
    m_AnimationSet->addAnimationLibrary(database);
}

void CSceneNodeAnimator::applyAnimation(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (binding == nullptr) {
        return;
    }
    binding->refreshTrackLists();
    applyAnimationValues(timeMs, binding);
}

bool CSceneNodeAnimator::computeAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* /*binding*/,
                                                CAnimationValueBuffer* /*buffer*/, s32 /*slot*/)
{
    return false;
}

void CSceneNodeAnimator::applyAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* /*binding*/) {}

void CSceneNodeAnimator::evaluateTrack(s32 /*track*/, f32 /*timeMs*/, void* /*out*/) {}

CSceneNodeAnimatorTrackSubset::CSceneNodeAnimatorTrackSubset(const boost::intrusive_ptr<CAnimationSet>& set)
    : IColladaSceneNodeAnimator(1), m_AnimationSet(set)
{
}

void CSceneNodeAnimatorTrackSubset::applyAnimation(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (binding == nullptr) {
        return;
    }
    binding->refreshTrackLists();
    applyAnimationValues(timeMs, binding);
}

bool CSceneNodeAnimatorTrackSubset::computeAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* /*binding*/,
                                                           CAnimationValueBuffer* /*buffer*/, s32 /*slot*/)
{
    return false;
}

void CSceneNodeAnimatorTrackSubset::applyAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* /*binding*/) {}

void CSceneNodeAnimatorTrackSubset::evaluateTrack(s32 /*track*/, f32 /*timeMs*/, void* /*out*/) {}

CSceneNodeAnimatorGroup::CSceneNodeAnimatorGroup() : IColladaSceneNodeAnimator(2) {}

void CSceneNodeAnimatorGroup::applyAnimation(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (binding == nullptr) {
        return;
    }
    binding->refreshTrackLists();
    applyAnimationValues(timeMs, binding);
}

bool CSceneNodeAnimatorGroup::computeAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* /*binding*/,
                                                     CAnimationValueBuffer* /*buffer*/, s32 /*slot*/)
{
    return false;
}

void CSceneNodeAnimatorGroup::applyAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* /*binding*/) {}

void CSceneNodeAnimatorGroup::evaluateTrack(s32 /*track*/, f32 /*timeMs*/, void* /*out*/) {}

CSceneNodeAnimatorBlender::CSceneNodeAnimatorBlender(const boost::intrusive_ptr<CAnimationSet>& set)
    : IColladaSceneNodeAnimator(3),
      m_AnimationSet(set),
      m_ClipHandler(CEngineObjectFactory::getInstance().createAnimationClipHandler())
{
}

void CSceneNodeAnimatorBlender::applyAnimation(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (binding == nullptr) {
        return;
    }
    binding->refreshTrackLists();
    applyAnimationValues(timeMs, binding);
}

bool CSceneNodeAnimatorBlender::computeAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* /*binding*/,
                                                       CAnimationValueBuffer* /*buffer*/, s32 /*slot*/)
{
    return false;
}

void CSceneNodeAnimatorBlender::applyAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* /*binding*/) {}

void CSceneNodeAnimatorBlender::evaluateTrack(s32 /*track*/, f32 /*timeMs*/, void* /*out*/) {}

CSceneNodeAnimatorTrackBlender::CSceneNodeAnimatorTrackBlender() : IColladaSceneNodeAnimator(4) {}

void CSceneNodeAnimatorTrackBlender::applyAnimation(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (binding == nullptr) {
        return;
    }
    binding->refreshTrackLists();
    applyAnimationValues(timeMs, binding);
}

bool CSceneNodeAnimatorTrackBlender::computeAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* /*binding*/,
                                                            CAnimationValueBuffer* /*buffer*/, s32 /*slot*/)
{
    return false;
}

void CSceneNodeAnimatorTrackBlender::applyAnimationValues(f32 /*timeMs*/, CAnimationTargetBinding* /*binding*/) {}

void CSceneNodeAnimatorTrackBlender::evaluateTrack(s32 /*track*/, f32 /*timeMs*/, void* /*out*/) {}

}  // namespace tessel::collada
