#pragma once

#include <cstdint>

namespace aulo::vs {

// The 3D environment every vehicle sound shares (the driver's own settings
// do not apply to it).
struct Environment3D {
    int32_t distanceModel = 2;
    float dopplerFactor = 1.0f;
    float speedOfSound = 343.3f;
    // Set: vehicles away from the listener take the spatialised path.
    uint8_t spatialSwitch = 0;
};

}  // namespace aulo::vs
