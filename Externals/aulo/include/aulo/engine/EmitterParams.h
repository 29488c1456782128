#pragma once

#include <cstdint>

#include "aulo/engine/DriverSourceParam.h"
#include "aulo/engine/Emitter3DParams.h"

namespace aulo {

// The request to create one emitter.
struct EmitterParams {
    float gain = 1.0f;
    float minGainModifier = 1.0f;
    float maxGainModifier = 1.0f;
    // Each start draws a gain factor between the two modifiers.
    bool gainModifier = false;
    float pitch = 1.0f;
    float minPitchCents = 0.0f;
    float maxPitchCents = 0.0f;
    bool pitchModifier = false;
    bool loop = false;
    int32_t groupId = -1;  // -1: the data source's group
    int32_t priorityBankId = 0;
    int32_t priority = 0;
    // 0 makes the emitter unpositioned.
    bool is3D = true;
    // The positioning counts only as zero (world) or not (listener-relative).
    Emitter3DParams params3D;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};
    const char* busName = nullptr;  // null: "master"
    bool killOnResume = true;
    float fadeOnPlaySeconds = 0.0f;
    float fadeOnStopSeconds = 0.05f;
    int32_t userId = -1;
    // Reserved inputs, stored when the pointer, respectively the first value,
    // is not zero.
    int32_t* reservedPair = nullptr;
    int32_t reserved[2] = {0, 0};
    int32_t customParameterCount = 0;
    void* customParameters = nullptr;
    DriverSourceParam driverSource;
};

}  // namespace aulo
