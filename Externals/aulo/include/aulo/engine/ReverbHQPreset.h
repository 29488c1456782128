#pragma once

#include <array>
#include <cstdint>

namespace aulo {

// One set of reverb parameters. A new preset holds the defaults, which are
// also what a name missing from the bank applies.
struct ReverbHQPreset {
    static constexpr int kNameLength = 28;

    float density = 1.0f;         // 0..1, lengthens the late lines
    float diffusion = 1.0f;       // 0..1, all-pass and matrix mixing
    float gainHF = 0.89f;         // input attenuation at the HF reference
    float hfReference = 5000.0f;  // Hz
    float decayTime = 1.49f;      // seconds to fall 60 dB
    float decayHFRatio = 0.83f;   // HF decay time / decay time
    uint8_t decayHFLimit = 1;     // limit the HF ratio by air absorption
    float airAbsorptionGainHF = 0.994f;
    float gain = 0.427f;  // master reverb gain
    float reflectionsGain = 0.0375f;
    float reflectionsDelay = 0.007f;  // seconds
    float lateGain = 0.945f;
    float lateDelay = 0.011f;  // seconds
    float dryGain = 1.0f;      // input passed to the output
    float wetGain = 0.2f;      // reverb passed to the output
    char name[kNameLength + 1] = {};

    // The parameters a preset change fades, in the reverb's parameter order
    // (everything but the HF limit switch and the name).
    static constexpr int kFadedCount = 14;
    std::array<float, kFadedCount> FadedValues() const
    {
        return {density, diffusion,       gainHF,           hfReference, decayTime, decayHFRatio, airAbsorptionGainHF,
                gain,    reflectionsGain, reflectionsDelay, lateGain,    lateDelay, dryGain,      wetGain};
    }
};

}  // namespace aulo
