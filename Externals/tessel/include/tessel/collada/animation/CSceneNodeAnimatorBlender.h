#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

namespace tessel {
class IReferenceCounted;
}

namespace tessel::collada {

// An animator that blends clips of an animation set. It keeps the clip
// callback object that the engine's object factory makes for it (none until
// that factory makes one); blending is the animation subsystem's.
class CSceneNodeAnimatorBlender : public IColladaSceneNodeAnimator {
public:
    explicit CSceneNodeAnimatorBlender(const boost::intrusive_ptr<CAnimationSet>& set);

    IReferenceCounted* getClipHandler() const { return m_ClipHandler.get(); }

    boost::intrusive_ptr<CAnimationSet>& getAnimationSet() override { return m_AnimationSet; }
    void applyAnimation(f32 timeMs, CAnimationTargetBinding* binding) override;
    bool computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer,
                                s32 slot) override;
    void applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding) override;
    void evaluateTrack(s32 track, f32 timeMs, void* out) override;

private:
    boost::intrusive_ptr<CAnimationSet> m_AnimationSet;
    boost::intrusive_ptr<IReferenceCounted> m_ClipHandler;
};

}  // namespace tessel::collada
