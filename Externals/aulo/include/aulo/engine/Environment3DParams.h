#pragma once

#include <cstdint>

namespace aulo {

// The engine's copy of the listener and the 3D environment, with a changed
// flag per driver parameter type: the emitter thread sends only what changed
// since its last tick, so the driver keeps its own defaults for what was
// never set. Types 2 and 3 are integers, 4 to 6 the listener's position,
// velocity and orientation, the others one float each. Guarded by the
// engine mutex.
struct Environment3DParams {
    static constexpr int kTypes = 25;
    static constexpr int kDistanceModel = 2;
    static constexpr int kSpatialSwitch = 3;
    static constexpr int kListenerPosition = 4;
    static constexpr int kListenerVelocity = 5;
    static constexpr int kListenerOrientation = 6;

    Environment3DParams();

    // The value of `type` as the driver reads it; null for an unknown type.
    const void* GetData(int type) const;

    static bool IsFloatType(int type) { return type == 0 || type == 1 || (type >= 7 && type < kTypes); }
    static bool IsIntegerType(int type) { return type == kDistanceModel || type == kSpatialSwitch; }

    float values[kTypes] = {};
    int32_t distanceModel = 2;
    int32_t spatialSwitch = 0;
    float listenerPosition[3] = {0.0f, 0.0f, 0.0f};
    float listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
    // Forward x, y, z, then up x, y, z.
    float listenerOrientation[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    bool changed[kTypes] = {};
};

}  // namespace aulo
