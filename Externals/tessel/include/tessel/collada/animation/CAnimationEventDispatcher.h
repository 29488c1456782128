#pragma once

#include <vector>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/animation/SAnimationEvent.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {

struct SResFileImage;

// Reports the named events of an animation's event track whose times a
// timeline passed. The timeline calls `fire` on every update and `reset`
// whenever its time is set, so an event lying exactly at a new time is
// reported again. The track stays owned by its file, which must outlive its
// use here; it is checked when it is given: a track whose keys, lists or
// names do not lie inside its block is logged and reports nothing.
class CAnimationEventDispatcher : public IReferenceCounted {
public:
    using Callback = void (*)(const SAnimationEvent* event, void* userData);

    CAnimationEventDispatcher() = default;
    // See setTrack.
    CAnimationEventDispatcher(const u8* track, const u8* block, u32 blockSize, const SResFileImage* strings);

    // `track` (an SAnimationEventTrack) and every array it points at must lie
    // in the `blockSize` bytes at `block`; names are stored references that
    // `strings` resolves. Forgets the last reported key. Null clears.
    void setTrack(const u8* track, const u8* block, u32 blockSize, const SResFileImage* strings);
    bool hasTrack() const { return m_Valid; }
    s32 getKeyCount() const { return static_cast<s32>(m_KeyTimes.size()); }

    // Null disables reporting. The default logs each event as unhandled.
    void setCallback(Callback callback, void* userData)
    {
        m_Callback = callback;
        m_UserData = userData;
    }
    Callback getCallback() const { return m_Callback; }
    void* getUserData() const { return m_UserData; }
    s32 getLastFiredKey() const { return m_LastFiredKey; }

    // Reports the events from `previous` up to `current` (both included,
    // times in milliseconds), skipping the key reported last. A current time
    // below the previous one is a wrap: the events up to `loopEnd` come
    // first, reported at the unwrapped time, then those from `loopStart`.
    virtual void fire(f32 previous, f32 current, f32 loopStart, f32 loopEnd);
    // The events from the first key at or after `from` to the last at or
    // before `to`, reported at `to`; the last reported key is neither used
    // nor changed.
    virtual void fireRange(f32 from, f32 to);
    // The key time in whole milliseconds of the event called `name` (the last
    // key carrying it), -1 when no key does, 0 for a track whose keys are not
    // searched.
    virtual s32 findEventTime(const char* name) const;
    // Forgets the last reported key.
    virtual void reset() { m_LastFiredKey = -1; }

    // Older names of the two operations the timeline calls.
    void onTimeAdvanced(f32 previous, f32 current, f32 loopStart, f32 loopEnd)
    {
        fire(previous, current, loopStart, loopEnd);
    }
    void onTimeReset() { reset(); }

    static void logUnhandledEvent(const SAnimationEvent* event, void* userData);

private:
    struct SKeyNames {
        u32 First;
        u32 Count;
    };

    // The searched value of a time in the track's key unit.
    s64 searchValue(f32 time) const;
    s32 firstKeyAtOrAfter(f32 time) const;
    s32 lastKeyAtOrBefore(f32 time) const;
    void report(s32 first, s32 last, f32 time);

    Callback m_Callback = &logUnhandledEvent;
    void* m_UserData = nullptr;
    s32 m_LastFiredKey = -1;
    s32 m_TimeType = 0;
    bool m_Valid = false;
    // Read once from the track when it is given, so reporting reads no
    // offsets: the raw key values, their times, and per key its names.
    std::vector<s64> m_KeyValues;
    std::vector<f32> m_KeyTimes;
    std::vector<SKeyNames> m_KeyNames;
    std::vector<const char*> m_Names;
};

// Other names of the dispatcher.
using CAnimationEventsDispatcher = CAnimationEventDispatcher;
using CAnimationEventTracker = CAnimationEventDispatcher;

}  // namespace tessel::collada
