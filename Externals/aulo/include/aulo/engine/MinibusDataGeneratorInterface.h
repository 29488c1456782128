#pragma once

#include <cstdint>

namespace aulo {

// Anything that produces sound for the minibus mixer: once per output block
// the mixer hands it the 32-bit stereo buffer of its bus.
class MinibusDataGeneratorInterface {
public:
    virtual ~MinibusDataGeneratorInterface() = default;

    // Adds `frames` interleaved stereo frames to `buffer`; never overwrites
    // what other generators put there.
    virtual void GetData(int32_t* buffer, int frames, int sampleRate) = 0;
};

}  // namespace aulo
