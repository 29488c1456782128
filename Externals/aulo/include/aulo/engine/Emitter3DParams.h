/*
 * Holds one emitter's positioning mode, distance model and cone as plain values.
 */
#pragma once

#include <cstdint>

namespace aulo {

// The 3D values of an emitter.
struct Emitter3DParams {
    static constexpr int32_t kWorld = 0;
    static constexpr int32_t kListenerRelative = 1;
    static constexpr int32_t kUnpositioned = -1;

    int32_t positioning = kWorld;
    float maxDistance = 3.4028235e38f;
    float referenceDistance = 5.0f;
    float rolloff = 1.0f;
    float innerConeDegrees = 360.0f;
    float outerConeDegrees = 360.0f;
    // Silence outside the outer cone; at the default 360 degrees nothing lies outside.
    float outerConeGain = 0.0f;
};

}  // namespace aulo
