/*
 * Blends several Collada animators that play in step on one shared timeline. That timeline runs
 * from 0 to the weighted sum of the children's durations, and its phase (time over end) is mapped
 * onto each child's own range, so clips of different length stay aligned. Setting a weight, an
 * animation or the child count updates the sum while keeping the phase. An evaluation advances the
 * timeline, samples the children above ActiveThreshold into consecutive slots of a value buffer,
 * then blends those slots into the binding's targets or a caller's buffer. With a track split on
 * the binding, a motion pass comes first, combining samples taken before and after the time step.
 */
#include "tessel/collada/animation/CSceneNodeAnimatorBlender.h"

#include "tessel/CEngineObjectFactory.h"
#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/animation/CAnimationEventDispatcher.h"
#include "tessel/collada/animation/CAnimationValueBuffer.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/CTrackIndexList.h"
#include "tessel/collada/animation/WeightedTrackApplication.h"
#include "tessel/os/Printer.h"
#include "zkf/core/Assert.h"

namespace tessel::collada {

namespace {

// Keeps a binding's list mode for one scope.
class CBlenderListMode {
public:
    // The old mode is read in the initializer list, before the body overwrites it. The binding is
    // held by reference and must outlive this object.
    CBlenderListMode(CAnimationTargetBinding& binding, s32 mode) : m_Binding(binding), m_Saved(binding.getListMode())
    {
        binding.setListMode(mode);
    }
    ~CBlenderListMode() { m_Binding.setListMode(m_Saved); }
    // A copy would put the saved mode back a second time, possibly after someone else had changed
    // it.
    CBlenderListMode(const CBlenderListMode&) = delete;
    CBlenderListMode& operator=(const CBlenderListMode&) = delete;

private:
    CAnimationTargetBinding& m_Binding;
    s32 m_Saved;
};

// Divides by the end alone, which relies on the range starting at 0, as updateTimelineRange sets
// it: time 300 of 1200 gives 0.25. An empty range gives 0, which puts every sampled child at its
// start and avoids a division by zero.
f32 phaseOf(const ITimeline& timeline)
{
    const f32 end = timeline.getRangeEnd();
    return end > 0.0f ? timeline.getTime() / end : 0.0f;
}

}  // namespace

CSceneNodeAnimatorBlender::CSceneNodeAnimatorBlender(const boost::intrusive_ptr<CAnimationSet>& set)
    : IColladaSceneNodeAnimator(3),
      m_AnimationSet(set),
      m_ClipHandler(CEngineObjectFactory::getInstance().createAnimationClipHandler())
{
    setTimeline(CEngineObjectFactory::getInstance().createTimeline());
    if (m_Timeline) {
        // The range stays empty until a child with a duration gets a weight; setWeight and
        // setAnimation then widen it.
        m_Timeline->setRange(0.0f, 0.0f, true);
    }
}

CSceneNodeAnimatorBlender::~CSceneNodeAnimatorBlender() = default;

// Gives null for an index out of range, so callers need only test the pointer.
CSceneNodeAnimator* CSceneNodeAnimatorBlender::getAnimator(s32 index) const
{
    if (index < 0 || index >= m_Weights.getAnimatorCount()) {
        return nullptr;
    }
    // Every child is a Collada animator the blender made itself.
    return static_cast<CSceneNodeAnimator*>(m_Weights.getAnimators()[static_cast<size_t>(index)].get());
}

// A missing child or one without a timeline counts as 0 and so adds nothing to m_WeightedDuration.
f32 CSceneNodeAnimatorBlender::childDuration(s32 index) const
{
    CSceneNodeAnimator* child = getAnimator(index);
    const ITimeline* timeline = child != nullptr ? child->getTimeline().get() : nullptr;
    return timeline != nullptr ? timeline->getRangeEnd() - timeline->getRangeStart() : 0.0f;
}

// Rescales the current time with the range so that the phase does not jump: at 250 of 1000, a new
// weighted duration of 2000 moves the time to 500. The old end and time must be read before
// setRange replaces them. If the old end was 0 there is no phase to keep and the time becomes 0.
void CSceneNodeAnimatorBlender::updateTimelineRange()
{
    ITimeline* timeline = m_Timeline.get();
    if (timeline == nullptr) {
        return;
    }
    const f32 end = timeline->getRangeEnd();
    const f32 current = timeline->getTime();
    timeline->setRange(0.0f, m_WeightedDuration, false);
    timeline->setCurrentTime(end != 0.0f ? m_WeightedDuration * current / end : 0.0f);
}

void CSceneNodeAnimatorBlender::setAnimatorCount(s32 count)
{
    const s32 current = m_Weights.getAnimatorCount();
    if (count < 0 || count == current) {
        return;
    }
    // Weights are zeroed through setWeight while the children still exist, so that their share
    // leaves m_WeightedDuration; afterwards their durations could no longer be read.
    for (s32 i = current - 1; i >= count; --i) {
        setWeight(i, 0.0f);
    }
    m_Weights.setAnimatorCount(static_cast<u32>(count));
    for (s32 i = current; i < count; ++i) {
        boost::intrusive_ptr<CSceneNodeAnimator> child(new CSceneNodeAnimator(m_AnimationSet));
        // onBind has already run for the existing children, so a child made later is bound here,
        // with a null node.
        if (getBinding()) {
            child->onBind(nullptr, getBinding().get());
        }
        m_Weights.setAnimator(static_cast<u32>(i), child);
    }
}

// Keeps m_WeightedDuration equal to the sum of weight times duration by adding only the
// difference: raising a child of duration 800 from 0.25 to 0.75 adds 400. The sum is not divided
// by the total weight, so two children of 1000 at 0.5 each give 1000, but at 1 each they give
// 2000.
void CSceneNodeAnimatorBlender::setWeight(s32 index, f32 weight)
{
    if (index < 0 || index >= m_Weights.getAnimatorCount()) {
        ZKF_ASSERT_MSG(false, "blend weight %d set on a blender of %d children", index, m_Weights.getAnimatorCount());
        return;
    }
    m_WeightedDuration += (weight - m_Weights.getWeight(static_cast<u32>(index))) * childDuration(index);
    updateTimelineRange();
    // Stored last because the difference above needs the old weight.
    m_Weights.setWeight(static_cast<u32>(index), weight);
}

void CSceneNodeAnimatorBlender::setAnimation(s32 index, s32 animationIndex, s32 clipIndex)
{
    CSceneNodeAnimator* child = getAnimator(index);
    if (child == nullptr) {
        ZKF_ASSERT_MSG(false, "animation set on child %d of a blender of %d children", index,
                       m_Weights.getAnimatorCount());
        return;
    }
    // Measured before the switch, since the new animation and clip can change the child's range.
    // At weight 0.5, going from 1000 to 600 takes 200 off the weighted duration.
    const f32 before = childDuration(index);
    child->setCurrentAnimation(animationIndex);
    if (child->getTimeline()) {
        child->getTimeline()->setClipIndex(clipIndex);
    }
    m_WeightedDuration += (childDuration(index) - before) * m_Weights.getWeight(static_cast<u32>(index));
    updateTimelineRange();
}

void CSceneNodeAnimatorBlender::onBind(scene::ISceneNode* node, CAnimationTargetBinding* binding)
{
    // Sized to the binding's tracks; runMotionPass makes a new one if the track count no longer
    // matches.
    m_MotionMask = new CAnimationTrackMask(binding != nullptr ? binding->getTrackCount() : 0);
    setBinding(binding);
    for (const boost::intrusive_ptr<IColladaSceneNodeAnimator>& child : m_Weights.getAnimators()) {
        child->onBind(node, binding);
    }
}

void CSceneNodeAnimatorBlender::onUnbind(scene::ISceneNode* node, CAnimationTargetBinding* binding)
{
    for (const boost::intrusive_ptr<IColladaSceneNodeAnimator>& child : m_Weights.getAnimators()) {
        child->onUnbind(node, binding);
    }
}

void CSceneNodeAnimatorBlender::applyAnimation(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (binding == nullptr) {
        return;
    }
    // The track lists are brought up to date here because applyAnimationValues does not do so
    // itself on entry.
    binding->refreshTrackLists();
    applyAnimationValues(timeMs, binding);
}

void CSceneNodeAnimatorBlender::applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (binding == nullptr) {
        return;
    }
    if (m_Weights.getActiveWeightCount() == 0) {
        os::Printer::logf(ELL_ERROR, "[TESSEL] - Animation Blender - All blending weigths are null");
        return;
    }
    // The buffer has one slot per active weight, and slot k must belong to the child of active
    // weight k, so the weights are compacted before the buffer is sized and filled.
    m_Weights.compactActiveWeights();
    CAnimationValueBuffer values(binding, static_cast<s32>(m_Weights.getActiveWeightCount()));
    evaluateChildren(timeMs, *binding, values);
    blendTracksIntoTargets(m_Weights, values, m_Weights.getActiveWeights(), *binding);
}

// Same path as applyAnimationValues, but the result goes to the given slot of the caller's buffer.
// Returns true when nothing was written (no binding or no active weight) and false once the values
// are blended.
bool CSceneNodeAnimatorBlender::computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding,
                                                       CAnimationValueBuffer* buffer, s32 slot)
{
    if (binding == nullptr) {
        return true;
    }
    if (m_Weights.getActiveWeightCount() == 0) {
        os::Printer::logf(ELL_ERROR, "[TESSEL] - Animation Blender - All blending weigths are null");
        return true;
    }
    m_Weights.compactActiveWeights();
    CAnimationValueBuffer values(binding, static_cast<s32>(m_Weights.getActiveWeightCount()));
    evaluateChildren(timeMs, *binding, values);
    blendTracksIntoBuffer(m_Weights, values, m_Weights.getActiveWeights(), SAnimationValueSlot{buffer, slot}, *binding);
    return false;
}

void CSceneNodeAnimatorBlender::evaluateChildren(f32 timeMs, CAnimationTargetBinding& binding,
                                                 CAnimationValueBuffer& values)
{
    // Either branch advances the timeline, so the phase below is the new one. The motion pass has
    // to do it itself because it needs the phase from both sides of the step.
    if (binding.getSplit()) {
        runMotionPass(timeMs, binding, values);
    } else if (m_Timeline) {
        m_Timeline->update(timeMs);
    }
    const f32 phase = m_Timeline ? phaseOf(*m_Timeline) : 0.0f;
    CBlenderListMode mode(binding, 2);
    s32 slot = 0;
    for (s32 i = 0; i < m_Weights.getAnimatorCount(); ++i) {
        // Written as a negated comparison, so a NaN weight is skipped as well.
        if (!(m_Weights.getWeight(static_cast<u32>(i)) > ActiveThreshold)) {
            continue;
        }
        CSceneNodeAnimator* child = getAnimator(i);
        const ITimeline* clock = child != nullptr ? child->getTimeline().get() : nullptr;
        if (clock != nullptr) {
            const f32 start = clock->getRangeStart();
            child->computeValuesAt(start + (clock->getRangeEnd() - start) * phase, &binding, &values, slot, false);
        }
        // Counts every active child, even one without a timeline, so later children keep their
        // slots. With weights 0.5, 0 and 0.5, children 0 and 2 use slots 0 and 1.
        ++slot;
    }
}

// Handles the tracks in the split's mask: samples them for each active child around the time step,
// advances the timeline, and combines each child's samples into one value in that child's slot of
// values. The binding's filter is replaced meanwhile and put back at the end.
void CSceneNodeAnimatorBlender::runMotionPass(f32 timeMs, CAnimationTargetBinding& binding,
                                              CAnimationValueBuffer& values)
{
    ITimeline* timeline = m_Timeline.get();
    if (timeline == nullptr) {
        return;
    }
    const boost::intrusive_ptr<SAnimationTrackSplit> split = binding.getSplit();
    // Holding a reference keeps the caller's filter alive while m_MotionMask takes its place.
    const boost::intrusive_ptr<CAnimationTrackMask> saved = binding.getFilter();
    const s32 tracks = binding.getTrackCount();
    if (!m_MotionMask || m_MotionMask->getTrackCount() != tracks) {
        m_MotionMask = new CAnimationTrackMask(tracks);
    }
    m_MotionMask->setAll();
    // Must run before setFilter below, since isTrackEnabled has to answer for the caller's filter.
    // What remains are the enabled tracks inside the split's mask.
    for (s32 t = 0; t < tracks; ++t) {
        const bool inside = split->Mask && t < split->Mask->getTrackCount() && split->Mask->test(t);
        if (!inside || !binding.isTrackEnabled(t)) {
            m_MotionMask->clear(t);
        }
    }
    CBlenderListMode mode(binding, 1);
    if (m_MotionMask->isEmpty()) {
        // With no motion tracks the time must still move on, because evaluateChildren does not
        // update the timeline when there is a split. The filter has not been touched yet, so
        // nothing needs restoring.
        advanceTimeline(timeMs);
        return;
    }
    binding.setFilter(m_MotionMask);
    binding.refreshTrackLists();

    // Per active child, in the Collada animator's order: with a wrap
    // (boundary, previous, now, re-entry), else (now, previous).
    const bool wraps = timeline->isLooping() && timeline->willCross(timeMs);
    const s32 samplesPerChild = wraps ? 4 : 2;
    const auto active = static_cast<s32>(m_Weights.getActiveWeightCount());
    CAnimationValueBuffer samples(&binding, active * samplesPerChild);
    const bool forward = timeline->getSpeed() >= 0.0f;
    // Samples each active child at a time timeOf derives from that child's own range. Samples of
    // one child lie next to each other: with 4 per child, offset 2 of the second active child is
    // slot 6.
    const auto sampleChildren = [&](s32 offset, auto timeOf) {
        s32 k = 0;
        for (s32 i = 0; i < m_Weights.getAnimatorCount(); ++i) {
            if (!(m_Weights.getWeight(static_cast<u32>(i)) > ActiveThreshold)) {
                continue;
            }
            CSceneNodeAnimator* child = getAnimator(i);
            const ITimeline* clock = child != nullptr ? child->getTimeline().get() : nullptr;
            if (clock != nullptr) {
                child->computeValuesAt(timeOf(clock->getRangeStart(), clock->getRangeEnd()), &binding, &samples,
                                       k * samplesPerChild + offset, true);
            }
            ++k;
        }
    };

    // Read before advanceTimeline, as was the wrap test; afterwards the old time is gone.
    const f32 phasePrevious = phaseOf(*timeline);
    // Playing forward over a range of 0 to 1000 from phase 0.9 to 0.1, the four samples fall at
    // 1000, 900, 100 and 0, which covers the 100 before the wrap and the 100 after it.
    if (wraps) {
        sampleChildren(0, [&](f32 start, f32 end) { return forward ? end : start; });
        sampleChildren(1, [&](f32 start, f32 end) { return start + (end - start) * phasePrevious; });
    }
    advanceTimeline(timeMs);
    const f32 phaseNow = phaseOf(*timeline);

    // Events in this pass come from child 0 alone, whatever its weight, with the phases mapped
    // onto its range: from 0.2 to 0.5 over 200 to 1200 fires 400 to 700.
    if (CSceneNodeAnimator* first = getAnimator(0)) {
        const ITimeline* clock = first->getTimeline().get();
        if (first->getEventDispatcher() && clock != nullptr) {
            const f32 start = clock->getRangeStart();
            const f32 duration = clock->getRangeEnd() - start;
            const f32 from = wraps ? (forward ? 0.0f : 1.0f) : phasePrevious;
            first->getEventDispatcher()->fire(start + duration * from, start + duration * phaseNow, start,
                                              clock->getRangeEnd());
        }
    }

    if (wraps) {
        sampleChildren(2, [&](f32 start, f32 end) { return start + (end - start) * phaseNow; });
        sampleChildren(3, [&](f32 start, f32 end) { return forward ? start : end; });
    } else {
        sampleChildren(0, [&](f32 start, f32 end) { return start + (end - start) * phaseNow; });
        sampleChildren(1, [&](f32 start, f32 end) { return start + (end - start) * phasePrevious; });
    }

    const std::vector<u8>* sizes = binding.getValueSizes();
    if (const boost::intrusive_ptr<CTrackIndexList>& list = binding.getCurrentTrackList(); list && sizes) {
        for (const u16 index : list->getIndices()) {
            const auto track = static_cast<s32>(index);
            const CAnimationTrackHandlerBase* handler =
                m_AnimationSet ? m_AnimationSet->getTrackHandler(track) : nullptr;
            if (binding.getTarget(track) == nullptr || !binding.isTrackEnabled(track) || handler == nullptr) {
                continue;
            }
            // The samples of child k start k * samplesPerChild values into the track: with a value
            // size of 12 and 4 samples, child 1 starts at byte 48.
            const u8* base = samples.getTrackBase(track);
            const size_t size = (*sizes)[index];
            for (s32 k = 0; k < active && base != nullptr; ++k) {
                if (void* into = values.getValue(track, k)) {
                    handler->combineMasked(base + size * static_cast<size_t>(k * samplesPerChild), samplesPerChild,
                                           split->getMode(track), into);
                }
            }
        }
    }
    // The caller's filter and lists must be back before evaluateChildren samples through the same
    // binding.
    binding.setFilter(saved);
    binding.refreshTrackLists();
}

}  // namespace tessel::collada
