#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CAnimatorBlendWeights.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

namespace tessel::collada {

// Child animators mixed by weight: the children with a weight above 2^-23
// are evaluated into one value buffer and blended track by track into the
// bound targets (or into an outer blender's slot). One active child writes
// directly. The children write through the group's binding; the group
// plays the set and has the duration of its first child.
class CSceneNodeAnimatorGroup : public IColladaSceneNodeAnimator {
public:
    CSceneNodeAnimatorGroup();

    // The first child's; a group without children has duration 0 and an
    // empty set.
    f32 getAnimationDuration() const override;
    boost::intrusive_ptr<CAnimationSet>& getAnimationSet() override;
    void onBind(scene::ISceneNode* node, CAnimationTargetBinding* binding) override;
    void onUnbind(scene::ISceneNode* node, CAnimationTargetBinding* binding) override;
    void applyAnimation(f32 timeMs, CAnimationTargetBinding* binding) override;
    // True when no weight is active or a child failed.
    bool computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer,
                                s32 slot) override;
    void applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding) override;
    void evaluateTrack(s32 /*track*/, f32 /*timeMs*/, void* /*out*/) override {}
    // The children keep their own timelines, moved by their evaluation.
    void advanceTimeline(f32 /*timeMs*/) override {}

    virtual void refresh() {}
    // Appends a child with weight 0.
    virtual void addAnimator(const boost::intrusive_ptr<IColladaSceneNodeAnimator>& animator);

    CAnimatorBlendWeights& getBlendWeights() { return m_Weights; }
    const CAnimatorBlendWeights& getBlendWeights() const { return m_Weights; }
    // The weight set under the name the scene code uses.
    CAnimatorBlendWeights& getBlender() { return m_Weights; }
    void setWeight(u32 index, f32 weight) { m_Weights.setWeight(index, weight); }

protected:
    explicit CSceneNodeAnimatorGroup(s32 kind);

private:
    CAnimatorBlendWeights m_Weights;
    // Answered without children.
    boost::intrusive_ptr<CAnimationSet> m_EmptySet;
};

}  // namespace tessel::collada
