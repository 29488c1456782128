#pragma once

#include "tessel/collada/animation/CTimeline.h"

namespace tessel::collada {

// A timeline that follows an absolute clock: `update` takes the scene's
// time and sets the time to its remainder over the range's length, counted
// from 0. No events fire (setting the time resets the listener) and the end
// callback is never called.
class CSceneClockTimeline : public CTimeline {
public:
    void update(f32 time) override;
};

// The scene-clock timeline under its older name.
using CAbsoluteTimeline = CSceneClockTimeline;

}  // namespace tessel::collada
