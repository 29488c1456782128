/*
 * Pairs two animators of one model and reports to that model when either one's timeline ends. The
 * constructor hooks onTimelineEnd into both timelines with the entry as user data, and the
 * destructor unhooks it. The two slot numbers decide which animator counts as current.
 */
#include "swfcore/builtins/Model3DAnimatorEntry.h"

#include "swfcore/builtins/ASModel3D.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/ITimeline.h"

namespace swfcore {

// Index 3 gives slots 6 and 7. A has the lower slot, so it starts as the current animator.
Model3DAnimatorEntry::Model3DAnimatorEntry(ASModel3D* owner, int32_t index, const Animator& a, const Animator& b)
    : model(owner), id(index), animatorA(a), animatorB(b), slotA(2 * index), slotB(2 * index + 1)
{
    watch(animatorA.get(), true);
    watch(animatorB.get(), true);
}

// The timelines hold a bare pointer to this entry, so one that outlives it must not keep the
// callback.
Model3DAnimatorEntry::~Model3DAnimatorEntry()
{
    watch(animatorA.get(), false);
    watch(animatorB.get(), false);
}

void Model3DAnimatorEntry::watch(tessel::scene::ISceneNodeAnimator* animator, bool on)
{
    if (animator == nullptr || !animator->getTimeline()) {
        return;
    }
    animator->getTimeline()->setEndCallback(on ? onTimelineEnd : nullptr, on ? this : nullptr);
}

tessel::scene::ISceneNodeAnimator* Model3DAnimatorEntry::getCurrentAnimator() const
{
    return slotA < slotB ? animatorA.get() : animatorB.get();
}

tessel::scene::ISceneNodeAnimator* Model3DAnimatorEntry::getOtherAnimator() const
{
    return slotA < slotB ? animatorB.get() : animatorA.get();
}

// Answers -1 for null and for animators that are not COLLADA ones.
int32_t Model3DAnimatorEntry::getAnimationOf(tessel::scene::ISceneNodeAnimator* animator)
{
    const auto* played = dynamic_cast<tessel::collada::CSceneNodeAnimator*>(animator);
    return played != nullptr ? played->getCurrentAnimation() : -1;
}

// Runs inside the scene manager's update: the model only queues what it
// heard, so a script answering the event cannot release the scene that is
// being updated.
void Model3DAnimatorEntry::onTimelineEnd(tessel::collada::ITimeline* timeline, void* userData)
{
    auto* entry = static_cast<Model3DAnimatorEntry*>(userData);
    ASModel3D* owner = entry != nullptr ? entry->model.get() : nullptr;
    if (owner == nullptr) {
        return;
    }
    // The timeline's identity tells the animators apart; one that is not A's is reported as B's.
    const bool fromA = entry->animatorA && entry->animatorA->getTimeline().get() == timeline;
    owner->queueTimelineEnd(entry, fromA ? entry->animatorA.get() : entry->animatorB.get());
}

}  // namespace swfcore
