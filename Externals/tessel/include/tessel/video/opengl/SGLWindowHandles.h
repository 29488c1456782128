#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// What the driver learns of the window it draws into: the window system's
// handles (kept, not used for drawing) and the colour bits of its frame
// buffer. A null context means no window: the colour format stays R8G8B8.
struct SGLWindowHandles {
    void* Surface = nullptr;
    void* Display = nullptr;
    unsigned long Window = 0;
    void* Context = nullptr;
    unsigned long Drawable = 0;
    s32 RedBits = 0;
    s32 AlphaBits = 0;
};

}  // namespace tessel::video
