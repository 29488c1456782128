#pragma once

#include <cstdint>

namespace aulo {

// One element of a driver source's ring: queued PCM that the caller keeps
// alive until the element is free again.
struct DriverBuffer {
    const uint8_t* data = nullptr;
    int32_t size = 0;        // bytes: the end of the playable data
    int32_t queuedSize = 0;  // bytes, as queued
    int32_t fraction = 0;    // Q14 sub-frame read position
    int32_t position = 0;    // frames read
    bool free = true;        // holds no unplayed data
};

}  // namespace aulo
