#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel {

// What the device is made with, copied by value into it. Only the two
// dynamic-geometry sizes are read (by the video driver); the other fields are
// carried for the subsystems that will size their pools from them.
struct SCreationParameters {
    u32 firstSize = 0;
    u32 count = 0;
    bool firstFlag = false;
    bool secondFlag = false;
    const char* version = nullptr;
    u32 secondSize = 0;
    u32 thirdSize = 0;
    // Byte sizes of the vertex and index buffer of each of the driver's two
    // dynamic geometry buffers.
    u32 dynamicVertexBytes = 0;
    u32 dynamicIndexBytes = 0;
};

}  // namespace tessel
