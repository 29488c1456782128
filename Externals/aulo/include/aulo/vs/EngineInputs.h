#pragma once

#include <cstdint>

namespace aulo::vs {

// What the game tells a vehicle's engine sound once per frame.
struct EngineInputs {
    int32_t rpm = 0;
    // Any integers; see the gear-change event for which changes play.
    int32_t gear = 0;
    float listenerPosition[3] = {0.0f, 0.0f, 0.0f};
    float listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
    float listenerForward[3] = {0.0f, 0.0f, -1.0f};
    float listenerUp[3] = {0.0f, 1.0f, 0.0f};
    float vehiclePosition[3] = {0.0f, 0.0f, 0.0f};
    float vehicleVelocity[3] = {0.0f, 0.0f, 0.0f};
    // Where the sound cone points.
    float vehicleDirection[3] = {0.0f, 0.0f, 0.0f};
    // Not 0: the layers that ask for it wobble in pitch.
    int32_t wobble = 0;
};

}  // namespace aulo::vs
