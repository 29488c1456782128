#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// What a texture or render buffer is attached as in a frame-buffer target.
enum E_ATTACHMENT_TYPE : u32 {
    EAT_DEPTH = 0,
    EAT_STENCIL = 1,
    EAT_COLOR = 2,
    EAT_DEPTH_STENCIL = 3,
};

// "Depth", "Stencil", "Color", "Depth+Stencil"; "unknown" otherwise.
const char* getAttachmentTypeName(u32 type);

}  // namespace tessel::video
