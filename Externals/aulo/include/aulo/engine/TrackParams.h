#pragma once

#include <cstdint>

namespace aulo {

// The format a decoder cursor reports.
struct TrackParams {
    int32_t channels = 0;
    int32_t sampleRate = 0;  // Hz
    int32_t bitsPerSample = 0;
    int32_t frames = 0;  // length in sample frames
};

}  // namespace aulo
