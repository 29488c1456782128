#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// What an event callback receives for one named event of an event track.
struct SAnimationEvent {
    // The time at which the event is reported minus its key time, in
    // milliseconds: 0 or more, larger when a long update passed the event.
    f32 Lateness = 0.0f;
    // The event's name in the resource data.
    const char* Name = nullptr;
};

}  // namespace tessel::collada
