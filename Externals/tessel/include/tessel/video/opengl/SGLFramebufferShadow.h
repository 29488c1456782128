#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/SColor.h"

namespace tessel::video {

// The frame-buffer state as GL last received it. It starts as GL's own
// defaults, which are also the driver's, so nothing is sent until a value
// changes.
struct SGLFramebufferShadow {
    SColor ClearColor{0, 0, 0, 0};
    f32 ClearDepth = 1.0f;
    u8 ColorMask[4] = {1, 1, 1, 1};
    u8 ClearStencil = 0;
    u8 StencilMask = 255;
    bool DitherEnable = true;
    f32 DepthRangeNear = 0.0f;
    f32 DepthRangeFar = 1.0f;
};

}  // namespace tessel::video
