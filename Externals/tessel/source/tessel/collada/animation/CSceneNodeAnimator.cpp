/*
 * Plays the animations of a CAnimationSet on the targets of a binding, or writes their values to a
 * buffer slot. setCurrentAnimation picks the library and gives the timeline its clips or range. An
 * apply call then moves the timeline, and writeTracks evaluates the binding's listed tracks at the
 * resulting time; prepareEvaluation first fetches the key block that covers it. When the binding
 * has a split, runMotionPass runs before that and moves the timeline itself. Key hints and track
 * objects are kept from call to call, so an animator changes state even while it only computes
 * values.
 */
#include "tessel/collada/animation/CSceneNodeAnimator.h"

#include <cstring>
#include <optional>

#include "tessel/CEngineObjectFactory.h"
#include "tessel/collada/CAnimationBlock.h"
#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/animation/CAnimationEventDispatcher.h"
#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/collada/animation/CAnimationTrackMask.h"
#include "tessel/collada/animation/CAnimationValueBuffer.h"
#include "tessel/collada/animation/CSceneClockTimeline.h"
#include "tessel/collada/animation/CTimeline.h"
#include "tessel/collada/animation/CTrackIndexList.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"

namespace tessel::collada {

namespace {

namespace lay = res::layout;

// Room for the largest value of any handler.
struct alignas(16) SAnimatorScratch {
    u8 Bytes[64];
};

// Keeps a binding's list mode for one call and gives it back on every exit.
class CListModeScope {
public:
    // Scopes nest: runMotionPass sets mode 1 inside a caller's mode 2, and the end of the inner
    // scope brings back 2. The binding must outlive the scope.
    CListModeScope(CAnimationTargetBinding& binding, s32 mode) : m_Binding(binding), m_Saved(binding.getListMode())
    {
        binding.setListMode(mode);
    }
    ~CListModeScope() { m_Binding.setListMode(m_Saved); }
    CListModeScope(const CListModeScope&) = delete;
    CListModeScope& operator=(const CListModeScope&) = delete;

private:
    CAnimationTargetBinding& m_Binding;
    s32 m_Saved;
};

// Block data whose first word is this holds one key-time array for every
// channel: one search on the first channel serves them all.
constexpr u32 SharedSearchBlockFormat = 2;

}  // namespace

// What every track of one evaluation shares: the time, the key data and the
// key search.
struct CSceneNodeAnimator::SEvaluation {
    f32 Time = 0.0f;
    // Stays null, like Data, while there is no loaded block; animated tracks are then skipped and
    // constant ones still work.
    const CAnimationBlockData* Block = nullptr;
    const u8* Data = nullptr;
    u32 Size = 0;
    SKeySearchCache Cache;
    bool SharedSearch = false;
    SAnimationKeySearch Search;
};

CSceneNodeAnimator::CSceneNodeAnimator(const boost::intrusive_ptr<CAnimationSet>& set) : CSceneNodeAnimator(set, 0) {}

CSceneNodeAnimator::CSceneNodeAnimator(const boost::intrusive_ptr<CAnimationSet>& set, s32 kind)
    : IColladaSceneNodeAnimator(kind)
{
    setAnimationSet(set);
}

CSceneNodeAnimator::CSceneNodeAnimator(const CColladaDatabase& database) : IColladaSceneNodeAnimator(0)
{
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet);
    set->addAnimationLibrary(database);
    set->link();
    setAnimationSet(set);
}

CSceneNodeAnimator::~CSceneNodeAnimator()
{
    if (m_BlockHandle != nullptr) {
        if (CColladaAnimationStreamingManager* manager = CColladaAnimationStreamingManager::getInstance()) {
            manager->release(m_BlockHandle);
        }
    }
}

void CSceneNodeAnimator::setAnimationSet(const boost::intrusive_ptr<CAnimationSet>& set)
{
    m_AnimationSet = set;
    const s32 tracks = set ? set->getTrackCount() : 0;
    m_KeyIndexCache.assign(static_cast<size_t>(tracks > 0 ? tracks : 0), 0);
    setTimeline(CEngineObjectFactory::getInstance().createTimeline());
}

void CSceneNodeAnimator::setTimeline(const boost::intrusive_ptr<ITimeline>& timeline)
{
    // A null timeline is replaced by a scene clock. The current animation is set again because the
    // range, the clips and the event listener live in the timeline.
    IColladaSceneNodeAnimator::setTimeline(timeline ? timeline : new CSceneClockTimeline);
    setCurrentAnimation(m_CurrentAnimation);
}

// Selects a library and brings timeline, duration and event dispatcher in line with it. An index
// outside the set leaves all of them unchanged.
void CSceneNodeAnimator::setCurrentAnimation(s32 index)
{
    const s32 libraries = m_AnimationSet ? m_AnimationSet->getAnimationLibraryCount() : 0;
    if (index < 0 || index >= libraries) {
        // A set without libraries plays nothing; any other index may come
        // from a movie's script and must not reach the tables.
        if (libraries > 0 || index != 0) {
            os::Printer::logf(ELL_ERROR, "collada::CSceneNodeAnimator: animation %d is outside the %d of its set",
                              index, libraries);
        }
        return;
    }
    // Each library takes one run of track entries: with 30 tracks, animation 2 starts at 60.
    m_TrackBase = index * m_AnimationSet->getTrackCount();
    m_CurrentAnimation = index;
    const CColladaDatabase& db = *m_AnimationSet->getDatabase(static_cast<u32>(index));
    u8* root = m_AnimationSet->getAnimation(index);
    ITimeline* timeline = m_Timeline.get();
    auto* clock = dynamic_cast<CTimeline*>(timeline);
    const SResFileImage* image = db.getResFile() ? &db.getResFile()->getImage() : nullptr;
    const bool clips = root != nullptr && core::loadBytes<s32>(root + lay::RootClips) > 0;
    // Only a CTimeline can take clips. Any other timeline, or a library without clips, gets the
    // whole library's range, and clips left from an earlier animation are removed first so that
    // they do not remain in force.
    if (clips && clock != nullptr) {
        clock->setClips(root + lay::RootClips, image);
    } else if (timeline != nullptr) {
        if (clock != nullptr) {
            clock->setClips(nullptr, nullptr);
        }
        timeline->setRange(m_AnimationSet->getLibraryStart(index), m_AnimationSet->getLibraryEnd(index), true);
    }
    if (timeline != nullptr) {
        setDuration(timeline->getRangeEnd() - timeline->getRangeStart());
    }

    const u8* track = root != nullptr ? db.getSelfRelative(root + lay::RootEventTrack, lay::EventTrackSize) : nullptr;
    boost::intrusive_ptr<CAnimationEventDispatcher> dispatcher;
    if (track != nullptr && image != nullptr) {
        dispatcher = getEventDispatcher();
        if (dispatcher) {
            dispatcher->setTrack(track, image->Image.get(), image->LoadedSize, image);
        } else {
            dispatcher = new CAnimationEventDispatcher(track, image->Image.get(), image->LoadedSize, image);
        }
        dispatcher->reset();
        dispatcher->setCallback(getEventsCallback(), getEventsUserData());
    }
    // Without an event track the dispatcher is null here, which takes the old one off the animator
    // and off the timeline.
    setEventDispatcher(dispatcher);
    if (timeline != nullptr) {
        timeline->setListener(dispatcher);
    }
}

void CSceneNodeAnimator::onBind(scene::ISceneNode* /*node*/, CAnimationTargetBinding* binding)
{
    setBinding(binding);
}

void CSceneNodeAnimator::applyAnimation(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (binding == nullptr) {
        return;
    }
    binding->refreshTrackLists();
    applyAnimationValues(timeMs, binding);
}

bool CSceneNodeAnimator::hasNothingToPlay() const
{
    // An event dispatcher alone is enough to go on, since the timeline has to advance for events
    // to be sent.
    return (!m_AnimationSet || m_AnimationSet->getTrackCount() == 0) && !getEventDispatcher();
}

// Finds where a track remembers its last key. With shared key times, or for a track outside the
// cache, that is entry 0; null means that the cache is empty and no hint is given.
s32* CSceneNodeAnimator::keyHint(s32 track, bool shared)
{
    if (m_KeyIndexCache.empty()) {
        return nullptr;
    }
    if (shared || track < 0 || static_cast<size_t>(track) >= m_KeyIndexCache.size()) {
        return &m_KeyIndexCache[0];
    }
    return &m_KeyIndexCache[static_cast<size_t>(track)];
}

// Fills an evaluation in steps and stops at the first thing that is not there, leaving later
// fields at their defaults. Callers need no result: a null Data already keeps animated tracks from
// being read.
void CSceneNodeAnimator::prepareEvaluation(f32 timeMs, SEvaluation& evaluation)
{
    evaluation.Time = timeMs;
    const CColladaDatabase* db =
        m_AnimationSet ? m_AnimationSet->getDatabase(static_cast<u32>(m_CurrentAnimation)) : nullptr;
    const u8* root = db != nullptr ? db->getRoot() : nullptr;
    if (root == nullptr) {
        return;
    }
    evaluation.Cache.Enabled = core::loadBytes<u32>(root + lay::RootSharedKeyTimes) != 0;
    CColladaAnimationStreamingManager* manager = CColladaAnimationStreamingManager::getInstance();
    if (manager == nullptr) {
        return;
    }
    // The clip that holds the time: the timeline's, unless the time lies
    // outside it; then the last clip (by start) that starts before it.
    s32 clip = m_Timeline ? m_Timeline->getCurrentClipIndex() : 0;
    const u8* record =
        m_Timeline ? db->getArrayElement(root + lay::RootClips, lay::ClipSize, static_cast<u32>(clip)) : nullptr;
    if (record != nullptr) {
        // Clip bounds are whole milliseconds with both ends included: 1999.9 counts as 1999 and is
        // still inside a clip that ends at 1999.
        const auto whole = static_cast<s32>(timeMs);
        const s32 start = core::loadBytes<s32>(record + 4);
        const s32 end = core::loadBytes<s32>(record + 8);
        if (whole < start || whole > end) {
            // A second array lists clip numbers by start. For starts 0, 1000 and 2000 and the time
            // 1500, the first two are taken in turn and the third ends the loop, so the second
            // clip is used. A time before all clips gets the first, because i == 0 is accepted
            // without a test.
            const u32 count = core::loadBytes<u32>(root + lay::RootClips + 8);
            for (u32 i = 0; i < count; ++i) {
                const u8* order = db->getArrayElement(root + lay::RootClips + 8, 2, i);
                const u16 candidate = order != nullptr ? core::loadBytes<u16>(order) : 0;
                const u8* entry = db->getArrayElement(root + lay::RootClips, lay::ClipSize, candidate);
                if (entry == nullptr) {
                    break;
                }
                if (i == 0 || core::loadBytes<s32>(entry + 4) <= whole) {
                    clip = candidate;
                }
                if (core::loadBytes<s32>(entry + 4) > whole) {
                    break;
                }
            }
        }
    }
    // The handle is kept from call to call and updated here. It may come back null or without
    // data, and then animated tracks are left out of this evaluation.
    manager->acquire(SAnimationBlockRequest::make(*db, clip, timeMs), m_BlockHandle);
    if (m_BlockHandle == nullptr || !m_BlockHandle->getData()) {
        return;
    }
    const CAnimationBlockData& data = *m_BlockHandle->getData();
    evaluation.Block = &data;
    evaluation.Data = reinterpret_cast<const u8*>(data.getWords());
    evaluation.Size = data.getSize();
    if (evaluation.Data == nullptr || evaluation.Size < 4 ||
        core::loadBytes<u32>(evaluation.Data) != SharedSearchBlockFormat) {
        return;
    }
    const u8* first = db->getAnimationChannel(0);
    if (first == nullptr) {
        return;
    }
    const CAnimationTrack track(first, evaluation.Data, evaluation.Size);
    if (!track.isValid()) {
        return;
    }
    evaluation.SharedSearch = true;
    evaluation.Search = track.findKey(timeMs, m_KeyIndexCache.empty() ? nullptr : &m_KeyIndexCache[0], true);
}

// Gives the track object for a channel, made at first use and then kept. The objects read the
// block in place, so a change of block, animation or track count throws them all away. Null means
// that the channel is not valid or there is no data.
CAnimationTrack* CSceneNodeAnimator::trackOf(const SEvaluation& evaluation, s32 track, const u8* channel)
{
    const auto tracks = static_cast<size_t>(m_AnimationSet->getTrackCount());
    if (evaluation.Block != m_TracksBlock.get() || m_TracksAnimation != m_CurrentAnimation ||
        m_Tracks.size() != tracks) {
        // Another block (or animation): the tracks read other key data.
        m_Tracks.clear();
        m_Tracks.resize(tracks);
        // Held as a counted reference: the data that the tracks read stays alive, and no new block
        // can appear at the same address and be taken for this one.
        m_TracksBlock = const_cast<CAnimationBlockData*>(evaluation.Block);
        m_TracksAnimation = m_CurrentAnimation;
    }
    if (track < 0 || static_cast<size_t>(track) >= m_Tracks.size() || evaluation.Data == nullptr) {
        return nullptr;
    }
    std::optional<CAnimationTrack>& slot = m_Tracks[static_cast<size_t>(track)];
    if (!slot) {
        slot.emplace(channel, evaluation.Data, evaluation.Size);
    }
    return slot->isValid() ? &*slot : nullptr;
}

// Writes the value of one track to out, which must have room for the handler's value size. On
// false, out is untouched.
bool CSceneNodeAnimator::evaluateInto(SEvaluation& evaluation, s32 track, void* out)
{
    const CAnimationSet::SBindingEntry entry = m_AnimationSet->getBinding(m_CurrentAnimation, track);
    if (entry.Kind == CAnimationSet::EBK_CONSTANT) {
        const CAnimationTrackHandlerBase* handler = m_AnimationSet->getTrackHandler(track);
        if (handler == nullptr || entry.Value == nullptr) {
            return false;
        }
        std::memcpy(out, entry.Value, static_cast<size_t>(handler->getValueSize()));
        return true;
    }
    if (entry.Kind != CAnimationSet::EBK_ANIMATED || evaluation.Data == nullptr) {
        return false;
    }
    CAnimationTrack* cached = trackOf(evaluation, track, static_cast<const u8*>(entry.Value));
    if (cached == nullptr) {
        return false;
    }
    CAnimationTrack& keys = *cached;
    const CAnimationTrackHandlerBase* handler = keys.getHandler();
    // The track object outlives this evaluation and the cache does not, so the pointer has to be
    // set anew before each use.
    keys.setSearchCache(&evaluation.Cache);
    if (!evaluation.SharedSearch) {
        handler->getValueAtTime(keys, evaluation.Time, out, keyHint(track, evaluation.Cache.Enabled), true);
    } else if (evaluation.Search.Between) {
        // The time lies between two keys: key 4 with factor 0.25 combines keys 4 and 5. Otherwise
        // the key's own value is taken.
        handler->getInterpolatedValue(keys, evaluation.Search.Key, evaluation.Search.Key + 1, evaluation.Search.Factor,
                                      out);
    } else {
        handler->getKeyValue(keys, evaluation.Search.Key, out);
    }
    return true;
}

// Walks the binding's current track list. With out set, values go to its slot of the buffer;
// without it they go to the targets or to the split's callbacks. Sampling is set by runMotionPass
// and lets through tracks that the ordinary pass leaves out.
void CSceneNodeAnimator::writeTracks(f32 timeMs, CAnimationTargetBinding& binding, const SAnimationValueSlot* out,
                                     bool sampling)
{
    SEvaluation evaluation;
    prepareEvaluation(timeMs, evaluation);
    const SAnimationTrackSplit* split = binding.getSplit().get();
    const boost::intrusive_ptr<CTrackIndexList>& list = binding.getCurrentTrackList();
    if (!list) {
        return;
    }
    for (const u16 index : list->getIndices()) {
        const auto track = static_cast<s32>(index);
        void* target = binding.getTarget(track);
        if (target == nullptr || !binding.isTrackEnabled(track)) {
            continue;
        }
        const SAnimationTrackSplit::Callback callback = split != nullptr ? split->getCallback(track) : nullptr;
        const u8 mode = split != nullptr ? split->getMode(track) : 0;
        if (out != nullptr) {
            // A track with a callback and a non-zero mode is the business of runMotionPass;
            // writing it in the ordinary pass would replace the combined value stored there.
            if (callback != nullptr && mode != 0 && !sampling) {
                continue;
            }
            if (void* value = out->getValue(track)) {
                evaluateInto(evaluation, track, value);
            }
            continue;
        }
        const SAnimationTrackBinding extra = binding.getHandlerBinding(track);
        if (callback != nullptr) {
            // The value goes to the callback, never into the target.
            SAnimatorScratch scratch{};
            // Only mode 0 is delivered here; tracks with other modes get their callback from
            // runMotionPass.
            if (mode == 0 && evaluateInto(evaluation, track, scratch.Bytes)) {
                callback(m_AnimationSet->getTrackHandler(track), target, &extra, mode, scratch.Bytes, split->UserValue);
            }
            continue;
        }
        const CAnimationSet::SBindingEntry entry = m_AnimationSet->getBinding(m_CurrentAnimation, track);
        if (entry.Kind == CAnimationSet::EBK_CONSTANT) {
            if (const CAnimationTrackHandlerBase* handler = m_AnimationSet->getTrackHandler(track)) {
                handler->applyValue(entry.Value, target, &extra);
            }
            continue;
        }
        if (entry.Kind != CAnimationSet::EBK_ANIMATED || evaluation.Data == nullptr) {
            continue;
        }
        CAnimationTrack* cached = trackOf(evaluation, track, static_cast<const u8*>(entry.Value));
        if (cached == nullptr) {
            continue;
        }
        CAnimationTrack& keys = *cached;
        const CAnimationTrackHandlerBase* handler = keys.getHandler();
        keys.setSearchCache(&evaluation.Cache);
        if (!evaluation.SharedSearch) {
            handler->applyValueAtTime(keys, timeMs, target, &extra, keyHint(track, evaluation.Cache.Enabled), true);
        } else if (evaluation.Search.Between) {
            handler->applyInterpolatedValue(keys, evaluation.Search.Key, evaluation.Search.Key + 1,
                                            evaluation.Search.Factor, target, &extra);
        } else {
            handler->applyKeyValue(keys, evaluation.Search.Key, target, &extra);
        }
    }
}

// Samples the tracks in the split's mask at both ends of the time step and has the handler combine
// the samples into one value. It also moves the timeline, unless blended gives the two times. The
// binding must have a split.
void CSceneNodeAnimator::runMotionPass(f32 timeMs, CAnimationTargetBinding& binding, const SAnimationValueSlot* out,
                                       const f32* blended)
{
    const boost::intrusive_ptr<SAnimationTrackSplit> split = binding.getSplit();
    const boost::intrusive_ptr<CAnimationTrackMask> savedFilter = binding.getFilter();
    const s32 tracks = binding.getTrackCount();
    boost::intrusive_ptr<CAnimationTrackMask> motion(new CAnimationTrackMask(tracks));
    for (s32 t = 0; t < tracks; ++t) {
        const bool inside = split->Mask && t < split->Mask->getTrackCount() && split->Mask->test(t);
        if (!inside || !binding.isTrackEnabled(t)) {
            motion->clear(t);
        }
    }
    ITimeline* timeline = m_Timeline.get();
    if (motion->isEmpty()) {
        // The callers leave the update to this function when there is a split, so it must happen
        // even with no track to sample.
        if (blended == nullptr && timeline != nullptr) {
            timeline->update(timeMs);
        }
        return;
    }
    {
        // The inner block ends this list mode before the filter is restored below; the last
        // refresh thus rebuilds the lists in the caller's mode.
        CListModeScope mode(binding, 1);
        binding.setFilter(motion);
        binding.refreshTrackLists();

        // Samples of the motion tracks, each slot at one time.
        CAnimationValueBuffer samples(&binding, 2);
        const auto sampleAt = [&](s32 slot, f32 time) {
            const SAnimationValueSlot into{&samples, slot};
            writeTracks(time, binding, &into, true);
        };
        if (blended != nullptr) {
            sampleAt(0, blended[1]);
            sampleAt(1, blended[0]);
        } else if (timeline != nullptr) {
            // Time and crossing must be read before update, which moves the timeline on.
            const f32 previous = timeline->getTime();
            const bool forward = timeline->getSpeed() > 0.0f;
            const bool wraps = timeline->isLooping() && timeline->willCross(timeMs);
            if (wraps) {
                // A step over the loop's end becomes two pairs. In a range of 0 to 1000 going
                // forward from 900 to 50, the slots hold the times 1000, 900, 50 and 0, so the
                // pairs cover 900 to 1000 and 0 to 50.
                samples.resize(4);
                sampleAt(0, forward ? timeline->getRangeEnd() : timeline->getRangeStart());
                sampleAt(1, previous);
            }
            timeline->update(timeMs);
            const f32 now = timeline->getTime();
            if (wraps) {
                sampleAt(2, now);
                sampleAt(3, forward ? timeline->getRangeStart() : timeline->getRangeEnd());
            } else {
                sampleAt(0, now);
                sampleAt(1, previous);
            }
        }

        const s32 count = samples.getSlotCount();
        for (const u16 index : binding.getCurrentTrackList()->getIndices()) {
            const auto track = static_cast<s32>(index);
            void* target = binding.getTarget(track);
            const CAnimationTrackHandlerBase* handler = m_AnimationSet->getTrackHandler(track);
            if (target == nullptr || handler == nullptr) {
                continue;
            }
            const u8 modeByte = split->getMode(track);
            SAnimatorScratch combined{};
            handler->combineMasked(samples.getTrackBase(track), count, modeByte, combined.Bytes);
            // With out the combined value goes to the buffer; otherwise only a callback receives
            // it and the target itself is not written.
            if (out != nullptr) {
                if (void* value = out->getValue(track)) {
                    std::memcpy(value, combined.Bytes, static_cast<size_t>(handler->getValueSize()));
                }
                continue;
            }
            if (const SAnimationTrackSplit::Callback callback = split->getCallback(track)) {
                const SAnimationTrackBinding extra = binding.getHandlerBinding(track);
                callback(handler, target, &extra, modeByte, combined.Bytes, split->UserValue);
            }
        }
    }
    // The filter was replaced for the samples only. Without the restore and the refresh, the
    // ordinary pass that follows would see just the motion tracks.
    binding.setFilter(savedFilter);
    binding.refreshTrackLists();
}

void CSceneNodeAnimator::applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (binding == nullptr) {
        return;
    }
    CListModeScope mode(*binding, 2);
    if (hasNothingToPlay()) {
        return;
    }
    // The timeline must be updated once: runMotionPass does it itself because it needs the times
    // before and after.
    if (binding->getSplit()) {
        runMotionPass(timeMs, *binding, nullptr, nullptr);
    } else if (m_Timeline) {
        m_Timeline->update(timeMs);
    }
    // The timeline's own time is used, as it may differ from timeMs after looping.
    writeTracks(m_Timeline ? m_Timeline->getTime() : timeMs, *binding, nullptr, false);
}

// Like applyAnimationValues, but the values go to one slot of the buffer and the targets stay as
// they are. The return value is false on every path and says nothing about success.
bool CSceneNodeAnimator::computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding,
                                                CAnimationValueBuffer* buffer, s32 slot)
{
    if (binding == nullptr) {
        return false;
    }
    CListModeScope mode(*binding, 2);
    if (hasNothingToPlay()) {
        return false;
    }
    const SAnimationValueSlot out{buffer, slot};
    if (binding->getSplit()) {
        runMotionPass(timeMs, *binding, &out, nullptr);
    } else if (m_Timeline) {
        m_Timeline->update(timeMs);
    }
    writeTracks(m_Timeline ? m_Timeline->getTime() : timeMs, *binding, &out, false);
    return false;
}

// Works between two given times and leaves the timeline alone. The split's tracks cover the step
// from timeA to timeB; the other tracks take their value at timeB.
bool CSceneNodeAnimator::computeBlendedValues(f32 timeA, f32 timeB, CAnimationTargetBinding* binding,
                                              CAnimationValueBuffer* buffer, s32 slot)
{
    if (binding == nullptr) {
        return false;
    }
    CListModeScope mode(*binding, 2);
    if (hasNothingToPlay()) {
        return false;
    }
    const SAnimationValueSlot out{buffer, slot};
    if (binding->getSplit()) {
        const f32 times[2] = {timeA, timeB};
        runMotionPass(timeA, *binding, &out, times);
    }
    writeTracks(timeB, *binding, &out, false);
    return false;
}

// Evaluates at one given time without touching the timeline, the list mode or the motion pass; the
// caller has to prepare the binding's lists.
void CSceneNodeAnimator::computeValuesAt(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer,
                                         s32 slot, bool sampling)
{
    if (binding == nullptr || hasNothingToPlay()) {
        return;
    }
    const SAnimationValueSlot out{buffer, slot};
    writeTracks(timeMs, *binding, &out, sampling);
}

// Evaluates one track on its own, without a binding. An argument that is out of range, or a
// missing value, leaves out unchanged.
void CSceneNodeAnimator::evaluateTrack(s32 track, f32 timeMs, void* out)
{
    if (!m_AnimationSet || out == nullptr || track < 0 || track >= m_AnimationSet->getTrackCount()) {
        return;
    }
    SEvaluation evaluation;
    // A constant needs no key data, so no block is requested for it.
    if (m_AnimationSet->getBinding(m_CurrentAnimation, track).Kind == CAnimationSet::EBK_ANIMATED) {
        prepareEvaluation(timeMs, evaluation);
        // One track: its own search, not the shared one.
        evaluation.SharedSearch = false;
    }
    evaluateInto(evaluation, track, out);
}

}  // namespace tessel::collada
