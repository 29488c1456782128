#pragma once

#include <cstdint>

#include "zkf/event/CoreEvent.h"

namespace tessel {

// Posted by the device when the window takes a new accepted size. The first
// one after the window exists comes from (0, 0).
struct CDeviceResizeEvent : zkf::CoreEvent {
    // The user event type the device registered; -1 before the first device.
    static int sType;

    int32_t previousWidth = 0;
    int32_t previousHeight = 0;
    int32_t width = 0;
    int32_t height = 0;

    CDeviceResizeEvent() : zkf::CoreEvent(sType) {}
};

static_assert(sizeof(CDeviceResizeEvent) == 20, "the registered size of the resize event");

}  // namespace tessel
