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

    CAnimationSet* getAnimationSet() const { return m_AnimationSet.get(); }

    void animateNode(scene::ISceneNode* node, f32 timeMs) override;

private:
    boost::intrusive_ptr<CAnimationSet> m_AnimationSet;
};

}  // namespace tessel::collada
