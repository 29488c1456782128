#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/SColor.h"

namespace tessel::video {

// The values a buffer clear writes, as the driver's frame-buffer state holds
// them when the clear is asked for.
struct SClearValues {
    SColor ClearColor;
    f32 ClearDepth = 1.0f;
    // Red, green, blue, alpha write enables (0 or 1).
    u8 ColorMask[4] = {1, 1, 1, 1};
    u8 ClearStencil = 0;

    bool operator==(const SClearValues&) const = default;
};

// A deferred clear: what to clear and with which values, linked into the
// pending list of one stack entry or into the free list.
struct SClearRecord {
    // What to clear, as the concrete driver's clear takes it.
    u32 Flags = 0;
    SClearValues Values;
    // The next record of the same list; -1 at the end.
    s32 Next = -1;
};

}  // namespace tessel::video
