#pragma once

#include <cstdint>

namespace aulo {

// How a driver source buffers its audio: a ring of `bufferCount` buffers of
// `bufferDurationMs` each.
struct DriverSourceParam {
    int32_t bufferCount = 3;
    int32_t bufferDurationMs = 250;
};

}  // namespace aulo
