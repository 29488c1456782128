#pragma once

#include <cstdint>

#include "zkf/event/CoreEvent.h"

namespace tessel {

// An engine message as a framework event. The type is registered so that
// tools listing the user events see it; nothing posts it yet.
struct CLogEvent : zkf::CoreEvent {
    // The user event type the device registered; -1 before the first device.
    static int sType;

    int32_t level = 0;
    const char* text = nullptr;

    CLogEvent() : zkf::CoreEvent(sType) {}
};

}  // namespace tessel
