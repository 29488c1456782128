/*
 * Blends exactly two animators with a separate factor for each track, so one child can drive some
 * tracks while the other drives the rest. Each child is evaluated under a filter mask that leaves
 * out the tracks where its weight is 0. Tracks driven by one child are output directly, and those
 * driven by both are blended at the end. The masks are made in onBind and dropped in onUnbind, so
 * evaluation needs a bound animator as well as a factor table. The binding's own filter is
 * respected throughout and restored afterwards.
 */
#include "tessel/collada/animation/CSceneNodeAnimatorTrackBlender.h"

#include <cstring>

#include "tessel/collada/animation/CAnimationTargetBinding.h"
#include "tessel/collada/animation/CAnimationValueBuffer.h"
#include "tessel/collada/animation/CTrackIndexList.h"
#include "tessel/collada/animation/WeightedTrackApplication.h"
#include "tessel/os/Printer.h"

namespace tessel::collada {

namespace {

constexpr const char* TrackBlenderError =
    "A CSceneNodeAnimatorTrackBlender can't be evaluated. See "
    "CSceneNodeAnimatorTrackBlender::applyAnimationValues(...)";

// Every track of the current list with a target that the filter lets through.
template <class Visit>
void visitTrackBlenderTracks(CAnimationTargetBinding& binding, Visit visit)
{
    const boost::intrusive_ptr<CTrackIndexList>& list = binding.getCurrentTrackList();
    if (!list) {
        return;
    }
    for (const u16 index : list->getIndices()) {
        const auto track = static_cast<s32>(index);
        if (binding.getTarget(track) != nullptr && binding.isTrackEnabled(track)) {
            visit(track);
        }
    }
}

// The masks are changed in place between passes: the binding sees a new
// filter only when the object differs, so it is taken off first and its
// track lists are always rebuilt.
void installTrackBlenderFilter(CAnimationTargetBinding& binding, const boost::intrusive_ptr<CAnimationTrackMask>& mask)
{
    binding.setFilter(nullptr);
    binding.setFilter(mask);
    binding.refreshTrackLists();
}

}  // namespace

CSceneNodeAnimatorTrackBlender::CSceneNodeAnimatorTrackBlender() : CSceneNodeAnimatorGroup(4) {}

CSceneNodeAnimatorTrackBlender::~CSceneNodeAnimatorTrackBlender() = default;

void CSceneNodeAnimatorTrackBlender::onBind(scene::ISceneNode* node, CAnimationTargetBinding* binding)
{
    setBinding(binding);
    CSceneNodeAnimatorGroup::onBind(node, binding);
    const s32 tracks = binding != nullptr ? binding->getTrackCount() : 0;
    // One mask for the set being worked on and one per child, all with a bit for each track of the
    // binding.
    m_WorkMask = new CAnimationTrackMask(tracks);
    m_ChildMasks[0] = new CAnimationTrackMask(tracks);
    m_ChildMasks[1] = new CAnimationTrackMask(tracks);
}

void CSceneNodeAnimatorTrackBlender::onUnbind(scene::ISceneNode* node, CAnimationTargetBinding* binding)
{
    CSceneNodeAnimatorGroup::onUnbind(node, binding);
    m_WorkMask = nullptr;
    m_ChildMasks[0] = nullptr;
    m_ChildMasks[1] = nullptr;
}

// Needs exactly two children and at least one active weight. Testing m_WorkMask covers all three
// masks, since they are created and released together.
bool CSceneNodeAnimatorTrackBlender::canEvaluate() const
{
    const CAnimatorBlendWeights& weights = getBlendWeights();
    if (weights.getActiveWeightCount() == 0 || weights.getAnimatorCount() != 2) {
        os::Printer::logf(ELL_ERROR, "%s", TrackBlenderError);
        return false;
    }
    // Without a factor table or unbound (no masks) there is nothing safe to
    // read: the caller broke the contract, and nothing is written.
    if (!m_Factors || !m_WorkMask) {
        os::Printer::logf(ELL_ERROR, "%s: %s", TrackBlenderError,
                          m_Factors ? "the animator is not bound" : "no track blend factors were set");
        return false;
    }
    return true;
}

void CSceneNodeAnimatorTrackBlender::applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (binding == nullptr || !canEvaluate()) {
        return;
    }
    const CAnimatorBlendWeights& weights = getBlendWeights();
    // With weight 1 at 0, each track's factor is multiplied by 0, so child 0 can be applied
    // directly. The opposite case has no shortcut: with weights 0 and 1 and a factor of 0.25,
    // child 0 still gets 0.75 of the track.
    if (weights.getActiveWeightCount() == 1 && weights.getWeight(1) == 0.0f) {
        weights.getAnimators()[0]->applyAnimationValues(timeMs, binding);
        return;
    }
    blend(timeMs, *binding, nullptr);
}

// Returns true when no result was produced, either here or in a child, and false after a blend.
bool CSceneNodeAnimatorTrackBlender::computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding,
                                                            CAnimationValueBuffer* buffer, s32 slot)
{
    if (binding == nullptr || !canEvaluate()) {
        return true;
    }
    const CAnimatorBlendWeights& weights = getBlendWeights();
    if (weights.getActiveWeightCount() == 1 && weights.getWeight(1) == 0.0f) {
        return weights.getAnimators()[0]->computeAnimationValues(timeMs, binding, buffer, slot);
    }
    const SAnimationValueSlot out{buffer, slot};
    return blend(timeMs, *binding, &out);
}

// Writes to the binding's targets when out is null, otherwise to the slot it names. Returns true
// if a child reports no values, which stops the blend.
bool CSceneNodeAnimatorTrackBlender::blend(f32 timeMs, CAnimationTargetBinding& binding, const SAnimationValueSlot* out)
{
    CAnimatorBlendWeights& weights = getBlendWeights();
    // The two children's values, side by side per track.
    CAnimationValueBuffer values(&binding, 2);
    const boost::intrusive_ptr<CAnimationTrackMask> saved = binding.getFilter();
    // Every exit after the first filter change must go through this, or the binding would keep one
    // of this animator's masks.
    const auto restore = [&] {
        if (binding.getFilter() != saved) {
            binding.setFilter(saved);
            binding.refreshTrackLists();
        }
    };

    // Starts from all tracks and keeps those the caller's filter lets through, so the masks
    // derived from it never widen that filter.
    m_WorkMask->setAll();
    if (saved) {
        m_WorkMask->andWith(*saved);
    }
    installTrackBlenderFilter(binding, m_WorkMask);

    weights.loadActiveWeights(2);
    if (!weights.isAdditive()) {
        weights.normalizeActiveWeights();
    }
    const f32 a0 = weights.getActiveWeights()[0];
    const f32 a1 = weights.getActiveWeights()[1];
    const bool additive = weights.isAdditive();
    // The factor scales child 1's share. Unless additive, child 0 takes the remainder, so the pair
    // sums to 1: active weights 0.25 and 0.75 with a factor of 0.5 give 0.625 and 0.375. In
    // additive mode child 0 keeps its full weight on each track.
    const auto pairOf = [&](s32 track, f32 pair[2]) {
        pair[1] = a1 * m_Factors->get(track);
        pair[0] = additive ? a0 : 1.0f - pair[1];
    };

    m_ChildMasks[0]->copyFrom(*m_WorkMask);
    m_ChildMasks[1]->copyFrom(*m_WorkMask);
    // Drops a track from a child whose weight there is exactly 0, so it is not evaluated for
    // nothing. Unless additive, a factor of 0 gives the pair 1 and 0 and leaves the track to child
    // 0.
    visitTrackBlenderTracks(binding, [&](s32 track) {
        f32 pair[2];
        pairOf(track, pair);
        if (pair[0] == 0.0f) {
            m_ChildMasks[0]->clear(track);
        }
        if (pair[1] == 0.0f) {
            m_ChildMasks[1]->clear(track);
        }
    });

    const std::vector<boost::intrusive_ptr<IColladaSceneNodeAnimator>>& children = weights.getAnimators();
    const std::vector<u8>* sizes = binding.getValueSizes();
    // If child 0 keeps tracks 0 and 1 and child 1 keeps tracks 1 and 2, this loop outputs track 0
    // from the first and track 2 from the second, and track 1 waits for the blend below. Unless
    // additive, a child alone on a track has weight 1, so its value needs no scaling.
    for (s32 k = 0; k < 2; ++k) {
        const s32 other = 1 - k;
        installTrackBlenderFilter(binding, m_ChildMasks[k]);
        if (children[static_cast<size_t>(k)]->computeAnimationValues(timeMs, &binding, &values, k)) {
            restore();
            return true;
        }
        // The tracks only this child drives go straight out.
        m_WorkMask->copyFrom(*m_ChildMasks[other]);
        // The inverse also contains tracks that neither child drives; the next step cuts it down
        // to this child's own.
        m_WorkMask->invert();
        m_WorkMask->andWith(*m_ChildMasks[k]);
        if (saved) {
            m_WorkMask->andWith(*saved);
        }
        installTrackBlenderFilter(binding, m_WorkMask);
        visitTrackBlenderTracks(binding, [&](s32 track) {
            const u8* value = values.getValue(track, k);
            if (out == nullptr) {
                applyTrackValue(track, value, binding);
                return;
            }
            u8* into = out->getValue(track);
            if (into != nullptr && value != nullptr && sizes != nullptr) {
                std::memcpy(into, value, (*sizes)[static_cast<size_t>(track)]);
            }
        });
    }

    // What remains are the tracks both children drive. Their values already lie in slots 0 and 1
    // of each track, in the order of the pair.
    m_WorkMask->copyFrom(*m_ChildMasks[0]);
    m_WorkMask->andWith(*m_ChildMasks[1]);
    installTrackBlenderFilter(binding, m_WorkMask);
    visitTrackBlenderTracks(binding, [&](s32 track) {
        f32 pair[2];
        pairOf(track, pair);
        if (out == nullptr) {
            blendTrackIntoTarget(weights, track, values.getTrackBase(track), pair, 2, binding);
        } else {
            blendTrackIntoBuffer(weights, track, values.getTrackBase(track), pair, 2, out->getValue(track), binding);
        }
    });
    restore();
    return false;
}

}  // namespace tessel::collada
