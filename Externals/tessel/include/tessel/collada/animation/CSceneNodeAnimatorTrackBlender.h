#pragma once

#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

namespace tessel::collada {

// An animator that blends, track by track, what other animators give; it
// plays no animation set of its own. Blending is the animation subsystem's.
class CSceneNodeAnimatorTrackBlender : public IColladaSceneNodeAnimator {
public:
    CSceneNodeAnimatorTrackBlender() = default;

    void animateNode(scene::ISceneNode* node, f32 timeMs) override;
};

}  // namespace tessel::collada
