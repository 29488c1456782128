// The blending animators as far as the factory makes them: each keeps what
// it was made with. Their blending comes with the animation subsystem, so
// running one changes nothing yet.
#include "tessel/CEngineObjectFactory.h"
#include "tessel/collada/animation/CSceneNodeAnimatorBlender.h"
#include "tessel/collada/animation/CSceneNodeAnimatorTrackBlender.h"

namespace tessel::collada {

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
