#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CAnimationTrackMask.h"
#include "tessel/collada/animation/CAnimatorBlendWeights.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

namespace tessel {
class IReferenceCounted;
}

namespace tessel::collada {

class CSceneNodeAnimator;

// Several clips of one animation set played at once, blended by weight and
// kept in phase: every child (a Collada animator the blender makes on its
// set) is evaluated at the same fraction of its own clip, and the blender's
// own timeline runs over the weighted mean length of the children's clips,
// [0, sum of weight x clip length]. Changing a weight or a clip keeps the
// playback at the same fraction of the cycle. Only the own timeline moves;
// the children's timelines are never advanced, and only the first child's
// events fire (in the motion pass).
class CSceneNodeAnimatorBlender : public IColladaSceneNodeAnimator {
public:
    // A weight at or below this leaves its child out.
    static constexpr f32 ActiveThreshold = CAnimatorBlendWeights::Threshold;

    explicit CSceneNodeAnimatorBlender(const boost::intrusive_ptr<CAnimationSet>& set);
    ~CSceneNodeAnimatorBlender() override;

    // The clip callback object the engine's object factory makes for it
    // (none until that factory makes one).
    IReferenceCounted* getClipHandler() const { return m_ClipHandler.get(); }

    boost::intrusive_ptr<CAnimationSet>& getAnimationSet() override { return m_AnimationSet; }
    f32 getAnimationDuration() const override { return m_WeightedDuration; }
    void onBind(scene::ISceneNode* node, CAnimationTargetBinding* binding) override;
    void onUnbind(scene::ISceneNode* node, CAnimationTargetBinding* binding) override;
    void applyAnimation(f32 timeMs, CAnimationTargetBinding* binding) override;
    // True (logged) without an active weight.
    bool computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer,
                                s32 slot) override;
    void applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding) override;
    void evaluateTrack(s32 /*track*/, f32 /*timeMs*/, void* /*out*/) override {}

    // Drops the surplus children (their weights set to 0 first, so the
    // duration loses their share) or adds new ones with weight 0.
    void setAnimatorCount(s32 count);
    s32 getAnimatorCount() const { return m_Weights.getAnimatorCount(); }
    // An index past the children is reported and changes nothing.
    void setWeight(s32 index, f32 weight);
    f32 getWeight(s32 index) const { return m_Weights.getWeight(static_cast<u32>(index)); }
    // Child `index` plays clip `clipIndex` of animation `animationIndex`.
    void setAnimation(s32 index, s32 animationIndex, s32 clipIndex);
    CSceneNodeAnimator* getAnimator(s32 index) const;
    CAnimatorBlendWeights& getBlendWeights() { return m_Weights; }
    const CAnimatorBlendWeights& getBlendWeights() const { return m_Weights; }
    const boost::intrusive_ptr<CAnimationTrackMask>& getMotionMask() const { return m_MotionMask; }

private:
    // The length of child `index`'s timeline range.
    f32 childDuration(s32 index) const;
    // The own range becomes [0, weighted duration] at the same fraction.
    void updateTimelineRange();
    // The active children into the buffer's slots, in child order.
    void evaluateChildren(f32 timeMs, CAnimationTargetBinding& binding, CAnimationValueBuffer& values);
    // Samples the motion tracks of the active children around the update of
    // the own timeline and combines them into the children's slots.
    void runMotionPass(f32 timeMs, CAnimationTargetBinding& binding, CAnimationValueBuffer& values);

    CAnimatorBlendWeights m_Weights;
    boost::intrusive_ptr<CAnimationSet> m_AnimationSet;
    f32 m_WeightedDuration = 0.0f;
    boost::intrusive_ptr<CAnimationTrackMask> m_MotionMask;
    boost::intrusive_ptr<IReferenceCounted> m_ClipHandler;
};

}  // namespace tessel::collada
