#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

class CAnimationTargetBinding;
class CAnimationValueBuffer;
class IColladaSceneNodeAnimator;

// The weights with which the children of a blending animator are mixed:
// one weight per child, the count of the active ones (strictly above
// 2^-23) kept in step by `setWeight`, and at every evaluation the active
// weights packed in child order and, unless additive, normalised to a sum
// of 1. The weights may also stand alone, without children (the Flash
// player's 3D models cross-fade through them by slot).
class CAnimatorBlendWeights {
public:
    // A weight at or below this counts as no weight.
    static constexpr f32 Threshold = 1.0f / 8388608.0f;

    CAnimatorBlendWeights() = default;
    // `weightCount` weights, all 0, without children.
    explicit CAnimatorBlendWeights(u32 weightCount);
    ~CAnimatorBlendWeights();

    u32 getWeightCount() const { return static_cast<u32>(m_Weights.size()); }
    // 0 for an index past the weights.
    f32 getWeight(u32 index) const { return index < m_Weights.size() ? m_Weights[index] : 0.0f; }
    const f32* getWeights() const { return m_Weights.data(); }
    u32 getActiveWeightCount() const { return static_cast<u32>(m_ActiveCount); }
    bool isActive(u32 index) const { return getWeight(index) > Threshold; }
    // Keeps the active count in step with the weight it replaces. An index
    // past the weights is reported and changes nothing.
    void setWeight(u32 index, f32 weight);

    // Non-zero: the active weights are not normalised and the handlers'
    // additive blends are used. Answers the flag it replaces.
    s32 setAdditive(s32 additive);
    s32 getAdditive() const { return m_Additive; }
    bool isAdditive() const { return m_Additive != 0; }

    // Appends a child with weight 0.
    void addAnimator(const boost::intrusive_ptr<IColladaSceneNodeAnimator>& animator);
    const std::vector<boost::intrusive_ptr<IColladaSceneNodeAnimator>>& getAnimators() const { return m_Animators; }
    s32 getAnimatorCount() const { return static_cast<s32>(m_Animators.size()); }
    // Cuts or extends the children, the weights and the active weights to
    // `count` (new children empty, new weights 0); the active count follows.
    void setAnimatorCount(u32 count);
    // Replaces child `index`; an index past the children changes nothing.
    void setAnimator(u32 index, const boost::intrusive_ptr<IColladaSceneNodeAnimator>& animator);

    // The active weights in child order, then normalised unless additive.
    void compactActiveWeights();
    // Divides the active weights by their sum; with no active weight or a
    // zero sum the first entry becomes 1 (when there is a child).
    void normalizeActiveWeights();
    const f32* getActiveWeights() const { return m_ActiveWeights.data(); }
    // The first `count` weights as they stand into the active weights, in
    // child order whether active or not (a two-way blend reads them by
    // child); the caller normalises.
    void loadActiveWeights(u32 count);

    // Before a blend into targets: none active is logged (nothing is
    // written); one active child writes directly. True: go on blending.
    bool prepareApplyToTargets(f32 timeMs, CAnimationTargetBinding* binding);
    // The same into an outer slot; when it answers false, `result` holds the
    // evaluation's result (true: failed).
    bool prepareApplyToBuffer(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer, s32 slot,
                              bool& result);
    // Each active child into the next slot of `buffer`; true as soon as one
    // fails.
    bool evaluateActive(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer);

private:
    // The first active child, or null.
    IColladaSceneNodeAnimator* firstActive() const;

    std::vector<f32> m_Weights;
    std::vector<f32> m_ActiveWeights;
    std::vector<boost::intrusive_ptr<IColladaSceneNodeAnimator>> m_Animators;
    s32 m_ActiveCount = 0;
    s32 m_Additive = 0;
};

}  // namespace tessel::collada
