#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

namespace tessel::collada {

// The animator that plays the animations of an animation set on the nodes
// it is bound to. Playing them (binding tracks, evaluating and applying
// keys) is the animation subsystem's; here the animator keeps its set.
class CSceneNodeAnimator : public IColladaSceneNodeAnimator {
public:
    // Plays `set`, shared with whoever else holds it.
    explicit CSceneNodeAnimator(const boost::intrusive_ptr<CAnimationSet>& set);
    // Plays a new set of its own that holds `database`.
    explicit CSceneNodeAnimator(const CColladaDatabase& database);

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
