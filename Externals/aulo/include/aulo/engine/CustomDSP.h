#pragma once

#include <cstdint>

namespace aulo {

// Base of the effects an auxiliary bus of the minibus mixer can run (the
// reverb is one). The bus hands the effect its input and mixes what the
// effect writes at the bus's wet volume.
class CustomDSP {
public:
    virtual ~CustomDSP() = default;

    // `input` and `output` are interleaved stereo 32-bit buffers of `frames`
    // frames; `output` receives the effect's signal.
    virtual void Process(const int32_t* input, int32_t* output, int frames) = 0;

    // Keeps the rate; only stereo with flag 0 is supported.
    virtual bool Init(float sampleRate, int channels, int flag)
    {
        mSampleRate = sampleRate;
        return channels == 2 && flag == 0;
    }

    // Called when the effect is taken off a bus.
    virtual void Release() {}

    // False lets the bus skip the effect for a block.
    virtual bool IsActive(int /*flag*/) { return true; }

    float GetSampleRate() const { return mSampleRate; }

protected:
    float mSampleRate = -1.0f;
};

}  // namespace aulo
