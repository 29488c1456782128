#pragma once

#include <optional>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CAnimationBlock.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

namespace tessel::collada {

struct SAnimationValueSlot;

// Plays one animation (library) of an animation set at a time onto the
// tree it is bound to: its timeline moves the time, the key data of the
// current time comes from the streaming manager's blocks, and each track of
// the binding's current list is evaluated and written into its target (or
// into a value buffer, for the blending animators that use it as a leaf).
// A per-track key-index cache keeps frame-to-frame key searches short.
//
// With a split object on the binding, the motion tracks (those inside the
// split mask) are sampled around the update (now and before, and around the
// loop boundary when the update wraps) and their combined value goes to the
// tracks' callbacks; the other tracks are written as usual.
class CSceneNodeAnimator : public IColladaSceneNodeAnimator {
public:
    // Plays `set`, shared with whoever else holds it.
    explicit CSceneNodeAnimator(const boost::intrusive_ptr<CAnimationSet>& set);
    // Plays a new linked set of its own that holds `database`.
    explicit CSceneNodeAnimator(const CColladaDatabase& database);
    ~CSceneNodeAnimator() override;

    // An empty pointer installs a scene-clock timeline; the current
    // animation's clips or range go to the new timeline.
    void setTimeline(const boost::intrusive_ptr<ITimeline>& timeline) override;
    boost::intrusive_ptr<CAnimationSet>& getAnimationSet() override { return m_AnimationSet; }
    void onBind(scene::ISceneNode* node, CAnimationTargetBinding* binding) override;
    void applyAnimation(f32 timeMs, CAnimationTargetBinding* binding) override;
    // Always false: a leaf does not fail.
    bool computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer,
                                s32 slot) override;
    void applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding) override;
    // One track of the current animation at `timeMs` into `out`; the
    // timeline is not touched, an unbound track leaves `out` alone.
    void evaluateTrack(s32 track, f32 timeMs, void* out) override;

    // Selects animation `index` of the set: its clips (or its range) go to
    // the timeline and its event track to the dispatcher. An index outside
    // the set's libraries is logged and ignored.
    virtual void setCurrentAnimation(s32 index);
    // The values at `timeB` into the slot, the motion tracks combined
    // between `timeB` and `timeA`; the timeline is not touched. False.
    virtual bool computeBlendedValues(f32 timeA, f32 timeB, CAnimationTargetBinding* binding,
                                      CAnimationValueBuffer* buffer, s32 slot);

    // The tracks of the binding's current list (in the list mode the caller
    // chose) at `timeMs` into the slot, the timeline untouched: a blender
    // plays its children at times of its own. `sampling` takes the tracks
    // with a callback as well (samples of the motion tracks).
    void computeValuesAt(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer, s32 slot,
                         bool sampling);

    s32 getCurrentAnimation() const { return m_CurrentAnimation; }
    s32 getTrackBase() const { return m_TrackBase; }
    const std::vector<s32>& getKeyIndexCache() const { return m_KeyIndexCache; }
    CAnimationBlock* getBlockHandle() const { return m_BlockHandle; }

protected:
    // For the animators that play a set as this one does, with their kind.
    CSceneNodeAnimator(const boost::intrusive_ptr<CAnimationSet>& set, s32 kind);

    void setAnimationSet(const boost::intrusive_ptr<CAnimationSet>& set);

private:
    struct SEvaluation;

    // The key data of the current animation at `timeMs`, through the
    // streaming manager's block (held in `m_BlockHandle`).
    void prepareEvaluation(f32 timeMs, SEvaluation& evaluation);
    // The tracks of the binding's current list at `timeMs`: into their
    // targets (`out` null) or into `out`'s slot. Tracks with a callback
    // are passed their value (targets, mode byte 0) or skipped, unless
    // `sampling` (the motion pass's samples take every track).
    void writeTracks(f32 timeMs, CAnimationTargetBinding& binding, const SAnimationValueSlot* out, bool sampling);
    // One track's value at the evaluation's time into `out`; false when the
    // track gives none.
    bool evaluateInto(SEvaluation& evaluation, s32 track, void* out);
    // The track of `channel` over the evaluation's key data, made once per
    // block; null when its keys do not check out.
    CAnimationTrack* trackOf(const SEvaluation& evaluation, s32 track, const u8* channel);
    // The motion pass; `blended` gives the two times of computeBlendedValues
    // (then the timeline stays), else the timeline moves on by `timeMs`.
    void runMotionPass(f32 timeMs, CAnimationTargetBinding& binding, const SAnimationValueSlot* out,
                       const f32* blended);
    bool hasNothingToPlay() const;
    // The track's entry of the key-index cache; entry 0 when key times are
    // shared.
    s32* keyHint(s32 track, bool shared);

    boost::intrusive_ptr<CAnimationSet> m_AnimationSet;
    std::vector<s32> m_KeyIndexCache;
    s32 m_TrackBase = 0;
    s32 m_CurrentAnimation = 0;
    CAnimationBlock* m_BlockHandle = nullptr;
    // The tracks over the key data last evaluated, which they keep alive.
    std::vector<std::optional<CAnimationTrack>> m_Tracks;
    boost::intrusive_ptr<CAnimationBlockData> m_TracksBlock;
    s32 m_TracksAnimation = -1;
};

}  // namespace tessel::collada
