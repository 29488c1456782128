/*
 * Registers a fixed table of named float settings through the setter shared with the car options,
 * so one call gives a test the whole camera set.
 */
#pragma once

#include "CarTestOptions.h"

// The race camera's options as tests register them.
namespace cameratestoptions {

// The sample values (tools/mkdata/data/options.json).
inline void SetSampleCameraOptions()
{
    // The starting values lie inside their own limits: CameraFOV 0.9 between 0.4 and 1.2,
    // CameraRaceStartFOV 0.9 between 0.8 and 1.1. Keep that order when changing a number. The
    // names are plain strings, so the compiler does not catch a misspelt one.
    const struct {
        const char* name;
        float value;
    } options[] = {
        {"CameraFOV", 0.9f},
        {"CameraNear", 10.0f},
        {"CameraFar", 20000.0f},
        {"CameraY", 2500.0f},
        {"CameraXZ", 2500.0f},
        {"CameraMinFOV", 0.4f},
        {"CameraMaxFOV", 1.2f},
        {"CameraFlatFOV", 0.6f},
        {"CameraFlatY", 1200.0f},
        {"CameraAngle", 45.0f},
        {"CameraWheelSpeed", 0.05f},
        {"CameraQTESpringConst", 40.0f},
        {"CameraQTEDampRatio", 1.0f},
        {"CameraRaceY", 350.0f},
        {"CameraRaceXZ", 600.0f},
        {"CameraRaceStartFOV", 0.9f},
        {"CameraRaceMinFOV", 0.8f},
        {"CameraRaceMaxFOV", 1.1f},
        {"CameraQTETgtZoom", 0.7f},
        {"CameraRotYMin", -15.0f},
        {"CameraRotYMax", 15.0f},
        {"CameraRotYConSpring", 30.0f},
        {"CameraRotYDampSpring", 10.0f},
        {"CameraZoomConSpring", 8.0f},
        {"CameraLookAtConSpring", 60.0f},
        {"CameraLookAtDampSpring", 15.0f},
    };
    // The loop takes its length from the table, so a new option needs only a new row.
    for (const auto& option : options) {
        cartestoptions::SetFloat(option.name, option.value);
    }
}

}  // namespace cameratestoptions
