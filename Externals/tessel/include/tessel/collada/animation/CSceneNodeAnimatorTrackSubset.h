#pragma once

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/animation/CAnimationValueBuffer.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"

namespace tessel::collada {

// One slot of track values, filled at every evaluation by an optional
// delegate animator or captured once from the targets, then written into
// the targets (or copied into an outer slot). The garage fades from a
// captured pose to a new clip with it: it is the group's second child,
// weighted 1 and then less while the running animator's weight grows.
class CSceneNodeAnimatorTrackSubset : public CSceneNodeAnimator {
public:
    explicit CSceneNodeAnimatorTrackSubset(const boost::intrusive_ptr<CAnimationSet>& set);
    ~CSceneNodeAnimatorTrackSubset() override;

    void onBind(scene::ISceneNode* node, CAnimationTargetBinding* binding) override;
    void onUnbind(scene::ISceneNode* node, CAnimationTargetBinding* binding) override;
    bool computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer,
                                s32 slot) override;
    void applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding) override;

    // Evaluated into the slot before it is used; null clears it.
    virtual void setDelegate(const boost::intrusive_ptr<IColladaSceneNodeAnimator>& delegate);
    const boost::intrusive_ptr<IColladaSceneNodeAnimator>& getDelegate() const { return m_Delegate; }

    // The targets' current values into the slot, the motion tracks (the
    // binding's mode-1 list) then reset to their neutral values.
    void captureCurrentValues();

    CAnimationValueBuffer* getOwnBuffer() const { return m_OwnBuffer.get(); }
    CAnimationTargetBinding* getBoundBinding() const { return m_BoundBinding.get(); }

private:
    // The delegate into the slot; true when it failed.
    bool runDelegate(f32 timeMs, CAnimationTargetBinding* binding);

    std::unique_ptr<CAnimationValueBuffer> m_OwnBuffer;
    boost::intrusive_ptr<CAnimationTargetBinding> m_BoundBinding;
    boost::intrusive_ptr<IColladaSceneNodeAnimator> m_Delegate;
    // Set while the delegate runs, so a delegate that leads back here is
    // not evaluated twice.
    bool m_Busy = false;
};

}  // namespace tessel::collada
