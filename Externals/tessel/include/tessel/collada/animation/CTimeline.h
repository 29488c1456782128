#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/animation/CAnimationEventDispatcher.h"
#include "tessel/collada/animation/ITimeline.h"

namespace tessel::collada {

// The elapsed-time clock of an animator, with the animation's named clips,
// a speed, loop or clamp play, an end callback and the event dispatcher as
// its listener. A listener or end callback may set the time or select a
// clip during `update`: that choice stands, and time left over beyond the
// bound is played from it.
//
// The clip table lies in the resource data, which must outlive its use: a
// clip count, a self-relative offset to the 16-byte clip records (name as a
// 32-bit stored reference, start, end and auxiliary time as whole
// milliseconds), then the count and offset of the clips' indices sorted by
// start. A clip index outside the table is logged and ignored; the clip
// getters then answer the range.
class CTimeline : public ITimeline {
public:
    CTimeline() = default;
    ~CTimeline() override = default;

    // Moves the time on by `elapsed` x speed, in at most two passes: the
    // second plays what was left beyond a bound from where the first ended.
    void update(f32 elapsed) override;
    bool willCross(f32 elapsed) const override;

    void setCurrentTime(f32 time) override;
    using ITimeline::setClip;
    s32 setClip(const char* name) override;
    void setClipIndex(s32 index) override;
    s32 findClip(const char* name) const override;
    s32 getClipCount() const override;
    f32 getClipStart(s32 index) const override;
    f32 getClipEnd(s32 index) const override;
    f32 getClipDuration(s32 index) const override;
    f32 getCurrentClipStart() const override { return getClipStart(m_CurrentClip); }
    f32 getCurrentClipEnd() const override { return getClipEnd(m_CurrentClip); }
    f32 getCurrentClipDuration() const override { return getClipDuration(m_CurrentClip); }
    s32 getCurrentClipIndex() const override { return m_CurrentClip; }
    // The range start when there is no clip table.
    f32 getCurrentClipAuxTime() const override;
    const char* getClipName(s32 index) const override;
    void setLooping(bool looping) override { m_Looping = looping; }
    bool isLooping() const override { return m_Looping; }
    void setSpeed(f32 speed) override { m_Speed = speed; }
    f32 getSpeed() const override { return m_Speed; }
    void setRange(f32 start, f32 end, bool moveToStart) override;
    void setListener(const boost::intrusive_ptr<CAnimationEventDispatcher>& listener) override
    {
        m_Listener = listener;
    }
    void setUserTag(u64 tag) override { m_UserTag = tag; }

    // Installs the animation's clip table (null for none); names resolve
    // through `strings`. A table whose records do not lie inside `strings`'
    // image is logged and not installed. With a clip, selects clip 0;
    // otherwise the range becomes [0, 1] and the time stays.
    void setClips(const u8* table, const SResFileImage* strings);

    bool hasCrossedBoundary() const { return m_BoundaryReached; }
    f32 getLastStep() const { return m_LastStep; }
    u64 getUserTag() const { return m_UserTag; }
    const boost::intrusive_ptr<CAnimationEventDispatcher>& getListener() const { return m_Listener; }

private:
    // Clip `index`'s record, or null (logged) outside the table.
    const u8* clipRecord(s32 index) const;
    void notify(f32 previous, f32 current) const;

    const u8* m_Clips = nullptr;
    const u8* m_ClipRecords = nullptr;
    const SResFileImage* m_ClipStrings = nullptr;
    boost::intrusive_ptr<CAnimationEventDispatcher> m_Listener;
    u64 m_UserTag = 0;
    f32 m_LastStep = 0.0f;
    f32 m_Carry = 0.0f;
    f32 m_Speed = 1.0f;
    s32 m_ClipCount = 0;
    s32 m_CurrentClip = 0;
    bool m_TimeWasSet = false;
    bool m_Looping = true;
    bool m_BoundaryReached = false;
    bool m_EndCallbackFired = false;
};

}  // namespace tessel::collada
