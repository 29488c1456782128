#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

namespace tessel::collada {

// An animator that plays a chosen subset of the tracks of an animation set.
// Which tracks, and playing them, are the animation subsystem's.
class CSceneNodeAnimatorTrackSubset : public IColladaSceneNodeAnimator {
public:
    explicit CSceneNodeAnimatorTrackSubset(const boost::intrusive_ptr<CAnimationSet>& set);

    boost::intrusive_ptr<CAnimationSet>& getAnimationSet() override { return m_AnimationSet; }
    void applyAnimation(f32 timeMs, CAnimationTargetBinding* binding) override;
    bool computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer,
                                s32 slot) override;
    void applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding) override;
    void evaluateTrack(s32 track, f32 timeMs, void* out) override;

private:
    boost::intrusive_ptr<CAnimationSet> m_AnimationSet;
};

}  // namespace tessel::collada
