#pragma once

#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

namespace tessel::collada {

// An animator that runs a group of animators as one; it plays no animation
// set of its own. Its members and how it runs them are the animation
// subsystem's.
class CSceneNodeAnimatorGroup : public IColladaSceneNodeAnimator {
public:
    CSceneNodeAnimatorGroup() = default;

    void animateNode(scene::ISceneNode* node, f32 timeMs) override;
};

}  // namespace tessel::collada
