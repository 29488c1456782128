/*
 * Holds the settings of the 3D listener and environment, fills in the float defaults and hands out
 * a pointer to a setting by its type number. The pointers lead into the object itself, so they
 * last only as long as it does.
 */
#include "aulo/engine/Environment3DParams.h"

namespace aulo {

namespace {

// The float defaults of types 7 to 24, which are also the driver's.
constexpr float kEarDefaults[] = {0.96f, 0.355f, 0.555f, 40.0f, -0.5f, -0.1f, 0.0f, 0.025f,  5.0f,
                                  1.0f,  0.0f,   3.0f,   12.0f, 6.0f,  0.0f,  0.2f, 1500.0f, 1.0f};

}  // namespace

Environment3DParams::Environment3DParams()
{
    values[0] = 1.0f;
    values[1] = 343.3f;
    // The table has 18 entries, so this fits kTypes up to 25; type 7 gets 0.96.
    for (int type = 7; type < kTypes; ++type) {
        values[type] = kEarDefaults[type - 7];
    }
}

const void* Environment3DParams::GetData(int type) const
{
    switch (type) {
    case kDistanceModel:
        return &distanceModel;
    case kSpatialSwitch:
        return &spatialSwitch;
    case kListenerPosition:
        return listenerPosition;
    case kListenerVelocity:
        return listenerVelocity;
    case kListenerOrientation:
        return listenerOrientation;
    default:
        return type >= 0 && type < kTypes ? &values[type] : nullptr;
    }
}

}  // namespace aulo
