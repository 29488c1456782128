#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/scene/ITimeline.h"

namespace tessel::collada {

class CAnimationEventDispatcher;
struct SResFileImage;

// The clock of an animator: the current time inside a playing range (the
// bounds of a named clip of the animation, or a range set directly), moved
// on by an elapsed time scaled by a speed, wrapping at the range's bound or
// stopping there. The defaults here do nothing; CTimeline is the clock.
// Times are milliseconds.
class ITimeline : public scene::ITimeline {
public:
    // Called with (the timeline, the user data) when the range's bound is
    // reached.
    using EndCallback = void (*)(ITimeline* timeline, void* userData);

    // Sets the time; CTimeline also re-arms its end callback and tells its
    // listener that the time jumped.
    virtual void setCurrentTime(f32 time) { m_Time = time; }
    // Selects the clip of that name (case ignored); its index, or -1 when no
    // clip has the name (nothing changes then).
    virtual s32 setClip(const char* name) = 0;
    virtual void setClipIndex(s32 index) = 0;
    virtual s32 findClip(const char* name) const = 0;
    virtual s32 getClipCount() const = 0;
    virtual f32 getClipStart(s32 index) const = 0;
    virtual f32 getClipEnd(s32 index) const = 0;
    virtual f32 getClipDuration(s32 index) const = 0;
    virtual f32 getCurrentClipStart() const = 0;
    virtual f32 getCurrentClipEnd() const = 0;
    virtual f32 getCurrentClipDuration() const = 0;
    virtual s32 getCurrentClipIndex() const = 0;
    // The time the current clip is sampled at before its current time.
    virtual f32 getCurrentClipAuxTime() const = 0;
    virtual const char* getClipName(s32 index) const = 0;
    virtual void setLooping(bool looping) = 0;
    virtual bool isLooping() const { return false; }
    virtual void setSpeed(f32 /*speed*/) {}
    virtual f32 getSpeed() const { return 1.0f; }
    // Without a clip table the range becomes [start, end]; then, with
    // `moveToStart`, the time moves to the range's start.
    virtual void setRange(f32 start, f32 end, bool moveToStart) = 0;
    virtual void setListener(const boost::intrusive_ptr<CAnimationEventDispatcher>& /*listener*/) {}
    // A value kept for the timeline's owner; the timeline never reads it.
    virtual void setUserTag(u64 /*tag*/) {}

    f32 getRangeStart() const { return m_Start; }
    f32 getRangeEnd() const { return m_End; }
    void setEndCallback(EndCallback callback, void* userData)
    {
        m_EndCallback = callback;
        m_EndCallbackUserData = userData;
    }

    // Older names of the operations above.
    void setTime(f32 time) { setCurrentTime(time); }
    s32 setClipByName(const char* name) { return setClip(name); }
    void setClip(s32 index) { setClipIndex(index); }
    f32 getClipLength(s32 index) const { return getClipDuration(index); }
    f32 getCurrentClipLength() const { return getCurrentClipDuration(); }
    s32 getCurrentClip() const { return getCurrentClipIndex(); }
    f32 getCurrentClipReferenceTime() const { return getCurrentClipAuxTime(); }
    void setLoop(bool looping) { setLooping(looping); }
    bool isLoop() const { return isLooping(); }
    void setTag(u64 tag) { setUserTag(tag); }

protected:
    EndCallback m_EndCallback = nullptr;
    void* m_EndCallbackUserData = nullptr;
    f32 m_Start = 0.0f;
    f32 m_End = 0.0f;
};

}  // namespace tessel::collada
