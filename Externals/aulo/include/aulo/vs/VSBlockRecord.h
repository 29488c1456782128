#pragma once

#include <cstdint>

namespace aulo::vs {

// What the plug-in hands its events and layers for one output block.
struct VSBlockRecord {
    // While the start-up sound plays: whether it may play, its fade length
    // and the samples it still holds the layers back for (-1: none).
    struct Startup {
        bool active = true;
        int32_t fadeLength = 0;
        int32_t remaining = -1;
    };

    int32_t requestedState = 0;
    // Q14: the Doppler factor times the base pitch.
    int32_t pitch = 16384;
    int32_t* out = nullptr;
    int32_t frames = 0;
    int32_t rate = 44100;
    Startup startup;
    // The engine state the events and layers follow.
    int32_t rpm = 0;
    float load = 0.5f;
    int32_t gear = 0;
    float wobble = 1.0f;
};

}  // namespace aulo::vs
