#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::scene {

// Root of the timeline classes: a clock that holds a time (milliseconds, 0
// when made) and is moved on by its owner once a frame. What the time
// argument of `update` means belongs to each kind of timeline.
class ITimeline : public virtual IReferenceCounted {
public:
    virtual void update(f32 /*time*/) {}
    // Whether `update` with this time would leave the playing range.
    virtual bool willCross(f32 /*time*/) const { return false; }

    f32 getTime() const { return m_Time; }

    // Older names of the two operations.
    void advance(f32 time) { update(time); }
    bool wouldLeaveRange(f32 time) const { return willCross(time); }

protected:
    f32 m_Time = 0.0f;
};

}  // namespace tessel::scene
