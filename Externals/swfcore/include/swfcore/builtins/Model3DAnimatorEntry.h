#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "swfcore/core/RefCounted.h"
#include "swfcore/core/WeakRef.h"
#include "tessel/scene/ISceneNodeAnimator.h"

namespace tessel::collada {
class ITimeline;
}

namespace swfcore {

class ASModel3D;

// One animator of a 3D model as its scripts see it: two engine animators
// cross-faded through two blend slots of the model's animator group. Slot A
// holds the animation shown (fading out during a cross-fade), slot B the one
// fading in; the slots exchange their values when a cross-fade ends, so the
// current animator is A while slot A is the lower slot.
class Model3DAnimatorEntry : public RefCounted {
public:
    using Animator = boost::intrusive_ptr<tessel::scene::ISceneNodeAnimator>;

    // Both animators' timelines report their ends to this entry.
    Model3DAnimatorEntry(ASModel3D* owner, int32_t index, const Animator& a, const Animator& b);

    tessel::scene::ISceneNodeAnimator* getCurrentAnimator() const;
    tessel::scene::ISceneNodeAnimator* getOtherAnimator() const;
    // The animation an engine animator plays; -1 for animators that play no
    // animation set.
    static int32_t getAnimationOf(tessel::scene::ISceneNodeAnimator* animator);
    // One step of a running cross-fade: the weights of both slots (through
    // `weights` when the model has a group) and, once the transition time is
    // reached, the exchange of the slots.
    template <class Weights>
    void stepTransition(float deltaSeconds, Weights* weights);

    WeakRef<ASModel3D> model;
    int32_t id;
    Animator animatorA;
    Animator animatorB;
    int32_t slotA;
    int32_t slotB;
    bool transitioning = false;
    float elapsed = 0.0f;
    float transitionTime = 0.001f;
    float weight = 1.0f;

protected:
    // Takes the entry out of its animators' timelines, which may outlive it.
    ~Model3DAnimatorEntry() override;

private:
    static void onTimelineEnd(tessel::collada::ITimeline* timeline, void* userData);
    void watch(tessel::scene::ISceneNodeAnimator* animator, bool on);
};

template <class Weights>
void Model3DAnimatorEntry::stepTransition(float deltaSeconds, Weights* weights)
{
    if (!transitioning) {
        return;
    }
    elapsed = elapsed + deltaSeconds < transitionTime ? elapsed + deltaSeconds : transitionTime;
    const float f = transitionTime > 0.0f ? elapsed / transitionTime : 1.0f;
    if (weights != nullptr) {
        weights->setWeight(uint32_t(slotA), weight * (1.0f - f));
        weights->setWeight(uint32_t(slotB), weight * f);
    }
    if (transitionTime <= elapsed) {
        const int32_t shown = slotA;
        slotA = slotB;
        slotB = shown;
        transitioning = false;
    }
}

}  // namespace swfcore
