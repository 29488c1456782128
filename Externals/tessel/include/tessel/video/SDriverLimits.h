#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// What the concrete driver found its graphics interface able to do, filled
// at start-up and copied into the driver by IVideoDriver::init.
struct SDriverLimits {
    // Dynamic lights the creator asked for.
    u16 RequestedDynamicLights = 1;
    // Dynamic lights actually registered as global parameters.
    u16 MaxDynamicLights = 1;
    u8 StencilBits = 0;
    // Colour attachments of one frame buffer, 1 to 4.
    u8 MaxColorAttachments = 1;
    u8 MaxSamples = 0;
    // Pairs of "FramebufferColor"/"FramebufferDepth" parameters to register;
    // 0 without frame-buffer objects.
    u8 FramebufferTextureCount = 0;
    u32 MaxTextureUnits = 8;
    u32 MaxTextureWidth = 0;
    u32 MaxTextureHeight = 0;
};

}  // namespace tessel::video
