/*
 * Blends the values that several slots hold for an animation track into one, and writes it to the
 * track's bound target or to an output slot. The functions for whole sets walk the binding's
 * current track list and hand each track to the single-track ones, which choose additive or plain
 * blending from the weight set. Where a split callback is registered for a track, it receives the
 * finished value and the handler does not write the target itself. applyTrackValue takes that same
 * last step for a value that needs no blending.
 */
#include "tessel/collada/animation/WeightedTrackApplication.h"

#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CAnimationTargetBinding.h"
#include "tessel/collada/animation/CAnimationValueBuffer.h"
#include "tessel/collada/animation/CAnimatorBlendWeights.h"
#include "tessel/collada/animation/CTrackIndexList.h"

namespace tessel::collada {

namespace {

// Room for the largest value of any handler.
struct alignas(16) SBlendScratch {
    // The blend calls get only this address and no size, so a handler with a larger value type
    // needs this array to grow first.
    u8 Bytes[64];
};

const CAnimationTrackHandlerBase* blendHandlerOf(const CAnimationTargetBinding& binding, s32 track)
{
    const boost::intrusive_ptr<CAnimationSet>& set = binding.getAnimation();
    return set ? set->getTrackHandler(track) : nullptr;
}

// Calls visit for each listed track that has a target and is enabled; without a list nothing is
// visited. The target is required even when the result goes to a buffer, so the output slots of
// skipped tracks keep their old contents.
template <class Visit>
void visitBlendTracks(CAnimationTargetBinding& binding, Visit visit)
{
    const boost::intrusive_ptr<CTrackIndexList>& list = binding.getCurrentTrackList();
    if (!list) {
        return;
    }
    for (const u16 index : list->getIndices()) {
        const auto track = static_cast<s32>(index);
        if (binding.getTarget(track) == nullptr || !binding.isTrackEnabled(track)) {
            continue;
        }
        visit(track);
    }
}

}  // namespace

void blendTrackIntoTarget(const CAnimatorBlendWeights& set, s32 track, const void* values, const f32* weights,
                          s32 count, CAnimationTargetBinding& binding)
{
    const CAnimationTrackHandlerBase* handler = blendHandlerOf(binding, track);
    void* target = binding.getTarget(track);
    if (handler == nullptr || target == nullptr || values == nullptr) {
        return;
    }
    const SAnimationTrackBinding extra = binding.getHandlerBinding(track);
    const SAnimationTrackSplit* split = binding.getSplit().get();
    SAnimationTrackSplit::Callback callback = split != nullptr ? split->getCallback(track) : nullptr;
    if (callback == nullptr) {
        if (set.isAdditive()) {
            handler->blendAdditiveAndApply(values, weights, count, target, &extra);
        } else {
            handler->blendAndApply(values, weights, count, target, &extra);
        }
        return;
    }
    // A callback needs the blended value before anything reaches the target, so the blend goes to
    // scratch memory first. That memory ends with this call, and a callback must not keep the
    // pointer.
    SBlendScratch scratch{};
    if (set.isAdditive()) {
        handler->blendAdditive(values, weights, count, scratch.Bytes);
    } else {
        handler->blend(values, weights, count, scratch.Bytes);
    }
    callback(handler, target, &extra, split->getMode(track), scratch.Bytes, split->UserValue);
}

void blendTrackIntoBuffer(const CAnimatorBlendWeights& set, s32 track, const void* values, const f32* weights,
                          s32 count, void* out, CAnimationTargetBinding& binding)
{
    const CAnimationTrackHandlerBase* handler = blendHandlerOf(binding, track);
    if (handler == nullptr || values == nullptr || out == nullptr) {
        return;
    }
    if (set.isAdditive()) {
        handler->blendAdditive(values, weights, count, out);
    } else {
        handler->blend(values, weights, count, out);
    }
}

void blendTracksIntoTargets(const CAnimatorBlendWeights& set, const CAnimationValueBuffer& values, const f32* weights,
                            CAnimationTargetBinding& binding)
{
    // The slot count is also the number of weights read for every track, so weights must hold at
    // least that many entries.
    const s32 count = values.getSlotCount();
    visitBlendTracks(binding, [&](s32 track) {
        blendTrackIntoTarget(set, track, values.getTrackBase(track), weights, count, binding);
    });
}

void blendTracksIntoBuffer(const CAnimatorBlendWeights& set, const CAnimationValueBuffer& values, const f32* weights,
                           const SAnimationValueSlot& out, CAnimationTargetBinding& binding)
{
    const s32 count = values.getSlotCount();
    visitBlendTracks(binding, [&](s32 track) {
        blendTrackIntoBuffer(set, track, values.getTrackBase(track), weights, count, out.getValue(track), binding);
    });
}

void applyTrackValue(s32 track, const void* value, CAnimationTargetBinding& binding)
{
    const CAnimationTrackHandlerBase* handler = blendHandlerOf(binding, track);
    void* target = binding.getTarget(track);
    if (handler == nullptr || target == nullptr || value == nullptr) {
        return;
    }
    const SAnimationTrackBinding extra = binding.getHandlerBinding(track);
    const SAnimationTrackSplit* split = binding.getSplit().get();
    if (SAnimationTrackSplit::Callback callback = split != nullptr ? split->getCallback(track) : nullptr) {
        callback(handler, target, &extra, split->getMode(track), value, split->UserValue);
        return;
    }
    handler->applyValue(value, target, &extra);
}

}  // namespace tessel::collada
