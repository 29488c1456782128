#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/animation/CAnimationTrackMask.h"
#include "tessel/collada/animation/CSceneNodeAnimatorGroup.h"

namespace tessel::collada {

struct SAnimationValueSlot;

// One blend factor per track of an animation set, shared by the track
// blenders that use it.
struct CTrackBlendFactors : public IReferenceCounted {
    CTrackBlendFactors() = default;
    explicit CTrackBlendFactors(std::vector<f32> factors) : Factors(std::move(factors)) {}

    // 0 (the first child alone) past the table.
    f32 get(s32 track) const
    {
        return track >= 0 && static_cast<size_t>(track) < Factors.size() ? Factors[static_cast<size_t>(track)] : 0.0f;
    }

    std::vector<f32> Factors;
};

// Two children blended track by track: track t takes the second child with
// a1 x factor(t) and the first with the rest (with the additive flag, the
// first raw weight), so that a set of tracks (an upper body) follows the
// second animation while the others keep the first. A track that one child
// alone drives is written straight from it, without blending. Each
// evaluation installs its own filters on the binding and leaves the one it
// found.
class CSceneNodeAnimatorTrackBlender : public CSceneNodeAnimatorGroup {
public:
    CSceneNodeAnimatorTrackBlender();
    ~CSceneNodeAnimatorTrackBlender() override;

    void onBind(scene::ISceneNode* node, CAnimationTargetBinding* binding) override;
    void onUnbind(scene::ISceneNode* node, CAnimationTargetBinding* binding) override;
    // Exactly two children and an active weight, else logged and nothing is
    // written (the buffer form answers true).
    bool computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer,
                                s32 slot) override;
    void applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding) override;

    // Required before the first evaluation that blends; one factor per track
    // of the animation set.
    void setTrackBlendFactors(const boost::intrusive_ptr<CTrackBlendFactors>& factors) { m_Factors = factors; }
    const boost::intrusive_ptr<CTrackBlendFactors>& getTrackBlendFactors() const { return m_Factors; }
    const boost::intrusive_ptr<CAnimationTrackMask>& getWorkMask() const { return m_WorkMask; }

private:
    // The two-way path into targets (`out` null) or into an outer slot.
    bool blend(f32 timeMs, CAnimationTargetBinding& binding, const SAnimationValueSlot* out);
    // Logged failures of the preconditions; true when the evaluation may go on.
    bool canEvaluate() const;

    boost::intrusive_ptr<CTrackBlendFactors> m_Factors;
    boost::intrusive_ptr<CAnimationTrackMask> m_WorkMask;
    boost::intrusive_ptr<CAnimationTrackMask> m_ChildMasks[2];
};

}  // namespace tessel::collada
