#pragma once

#include <cstdint>

namespace aulo::vs {

// One event of a configuration as the package reader found it; each event
// type takes the values that concern it.
struct VSEventRecord {
    static constexpr int32_t kMaxBoundaries = 10;

    int32_t type = 0;
    int32_t id = 0;
    char name[32] = {};
    float gain = 1.0f;
    // Gear change: the configuration's gears, the number of variations and
    // the no-repeat history length.
    int32_t idleGear = 0;
    int32_t firstGear = 1;
    int32_t variations = 0;
    int32_t history = 0;
    // Turbo blow-off: the level count, its boundaries, the boost threshold,
    // the least boost drop that counts and the layer that defines the boost.
    int32_t levels = 0;
    int32_t boundaryCount = 0;
    float boundaries[kMaxBoundaries] = {};
    float threshold = 0.0f;
    float minimumDrop = 0.0f;
    int32_t boostLayerId = -1;
    // Start-up: the length of its sound.
    float durationSeconds = 0.0f;
};

}  // namespace aulo::vs
