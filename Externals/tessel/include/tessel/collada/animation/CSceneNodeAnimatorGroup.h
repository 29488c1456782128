#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

namespace tessel::collada {

// An animator that runs a group of animators as one; it plays no animation
// set of its own. Its members and how it runs them are the animation
// subsystem's.
class CSceneNodeAnimatorGroup : public IColladaSceneNodeAnimator {
public:
    CSceneNodeAnimatorGroup();

    boost::intrusive_ptr<CAnimationSet>& getAnimationSet() override { return m_AnimationSet; }
    void applyAnimation(f32 timeMs, CAnimationTargetBinding* binding) override;
    bool computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer,
                                s32 slot) override;
    void applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding) override;
    void evaluateTrack(s32 track, f32 timeMs, void* out) override;

private:
    // Always empty: the members play their own sets.
    boost::intrusive_ptr<CAnimationSet> m_AnimationSet;
};

}  // namespace tessel::collada
